// Every user-facing text of the demo pages and their disk boot.

export const NO_FETCH = "当前环境没有 fetch";
export const NO_GUNZIP = "This browser cannot open the local player engine.";
export const cannotRead = (address: string): string => `无法读取 ${address}`;
export const demoPageBroken = "示例页结构缺失。";
