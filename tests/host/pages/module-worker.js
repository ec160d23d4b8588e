import { answer } from "./module.js";
postMessage(`module worker ${answer}`);
