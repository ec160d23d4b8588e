// The FLV sample of the page tree: the probe's sample builder's output.
export default function sampleFile(): Uint8Array {
  return new Uint8Array(0);
}
