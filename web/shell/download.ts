// Hands a blob to the browser as a download under the given file name (the
// fall-back for saving where there is no host).
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  // Long enough for the browser to have taken the download over.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
