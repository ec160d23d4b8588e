postMessage("classic worker");
