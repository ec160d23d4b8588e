// The compatibility matrix: the FLV probe's verdict for synthetic samples and
// for a file the user picks.
import { hasWebCodecsH264, makeFlvSample, probeFlv, type FlvProbeResult } from "@vantreo/flv-probe";
import { fixedRows, headings, matrixPageBroken, verdictWords } from "./messages";

const HEAD_BYTES = 262144;

interface Sample {
  label: string;
  bytes: () => Uint8Array;
}

const samples: Sample[] = [
  { label: "1 FLV / H.263 + MP3", bytes: () => makeFlvSample(2, 2) },
  { label: "2 FLV / VP6 + MP3", bytes: () => makeFlvSample(4, 2) },
  { label: "3 FLV / H.264 + AAC", bytes: () => makeFlvSample(7, 10) },
  { label: "4 FLV / Nellymoser", bytes: () => makeFlvSample(2, 6) },
  // A box of 24 bytes whose type is "ftyp": how every F4V and MP4 file begins.
  { label: "5 F4V / H.264", bytes: () => Uint8Array.of(0x00, 0x00, 0x00, 0x18, 0x66, 0x74, 0x79, 0x70) },
];

// The verdict's fields in the order they are shown.
const resultFields: (keyof FlvProbeResult)[] = [
  "kind", "video", "audio", "videoCodecId", "audioCodecId", "h264", "webCodecsH264", "canPreview", "reason",
];

function addRow(table: HTMLTableElement, cells: string[], cellTag: "td" | "th" = "td"): void {
  const row = table.insertRow();
  for (const text of cells) {
    const cell = document.createElement(cellTag);
    cell.textContent = text;
    row.append(cell);
  }
}

function verdictCells(label: string, result: FlvProbeResult): string[] {
  const classification = [result.kind, result.video, result.audio].filter((part) => part !== undefined).join(" / ");
  return [label, classification, result.canPreview ? verdictWords.preview : verdictWords.convert, result.reason];
}

function resultJson(result: FlvProbeResult): string {
  const ordered: Record<string, unknown> = {};
  for (const field of resultFields) if (result[field] !== undefined) ordered[field] = result[field];
  return JSON.stringify(ordered, null, 2);
}

async function startMatrixPage(): Promise<void> {
  const table = document.getElementById("matrix");
  const picker = document.getElementById("sample");
  const output = document.getElementById("sample-result");
  if (!(table instanceof HTMLTableElement) || !(picker instanceof HTMLInputElement) || !output) {
    throw new Error(matrixPageBroken);
  }

  // One WebCodecs answer serves every probe of the page.
  const webCodecs = hasWebCodecsH264();
  let latestPick = 0;
  picker.addEventListener("change", async () => {
    const file = picker.files?.[0];
    if (!file) return;
    const pick = ++latestPick;
    const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
    const result = await probeFlv(head, await webCodecs);
    if (pick === latestPick) output.textContent = `${file.name}\n${resultJson(result)}`;
  });

  addRow(table, headings, "th");
  for (const sample of samples) addRow(table, verdictCells(sample.label, await probeFlv(sample.bytes(), await webCodecs)));
  for (const cells of fixedRows) addRow(table, cells);
}

void startMatrixPage();
