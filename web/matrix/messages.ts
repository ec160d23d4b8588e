// Every user-facing text of the compatibility matrix page.

export const headings = ["样本", "分类", "外壳试播", "说明"];
export const verdictWords = { preview: "允许试播", convert: "转码" } as const;

// Kinds the FLV shell movie never sees: they play as ordinary video or inside
// the user's own SWF.
export const fixedRows: string[][] = [
  ["6 MP4 / H.264 + AAC", "HTML5", "放入真实文件", "直接播放。"],
  ["7 SWF 内嵌 FLV", "用户 SWF", "放入真实文件", "不提取内部视频。"],
  ["8 SWF 外部加载 FLV", "用户 SWF", "放入真实文件", "不提取内部视频。"],
];

export const matrixPageBroken = "矩阵页结构缺失。";
