// "Build player": the same package as the desktop build, delivered as one zip
// archive download. Entries are stored, not compressed; the archive is
// gathered in blobs as it streams out, so large media are not held twice.
import JSZip from "jszip";
import { downloadBlob } from "../shell/download";
import { playerAssetUrl, type PlayerConfig, type PlaylistItem } from "@vantreo/player";
import {
  fetchRuntimeNames, gzipBlob, htaccessText, isEmbeddable, localBytesPieces, mediaPath, packageAddress, packedRuntimeKey,
  pageStyle, playerHtml,
  type LocalBlobEntry,
} from "@vantreo/local-open";
import { customSize, playerSize, readSettings } from "./controls";
import { byId, state, type QueueEntry } from "./state";

export const archiveName = "vorureduvi-package.zip";

const mediaAddress = (name: string) => packageAddress(mediaPath(name));

function playlistEntry(entry: QueueEntry): PlaylistItem {
  const { item } = entry;
  const out: PlaylistItem = {
    title: item.title,
    type: item.playback === "html5" ? "video" : item.type,
    url: entry.payloadName ? mediaAddress(entry.payloadName) : item.url,
  };
  if (item.thumbnail) out.thumbnail = item.thumbnail;
  if (item.clickUrl) out.clickUrl = item.clickUrl;
  return out;
}

export function zipConfig(): PlayerConfig {
  const settings = readSettings();
  const { adFile } = state;
  // The chosen ad file goes into the package, so no address dies with this page.
  const ads = settings.ads.map(({ url, ...ad }) => (url && url === adFile.url ? { ...ad, url: mediaAddress(adFile.name) } : ad));
  return { version: "1.0", playlist: state.queue.map(playlistEntry), settings: { ...settings, ads } };
}

async function fetchAsset(path: string): Promise<Blob | null> {
  const response = await fetch(playerAssetUrl(path));
  return response.ok ? response.blob() : null;
}

async function collect(pieces: AsyncIterable<string>): Promise<Blob> {
  const parts: Blob[] = [];
  for await (const piece of pieces) parts.push(new Blob([piece]));
  return new Blob(parts);
}

// Chunks of the archive move into blobs every 16 MiB.
function generate(zip: JSZip, progress: (percent: number) => void): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const blobs: Blob[] = [];
    let batch: Uint8Array[] = [];
    let batchSize = 0;
    const flush = () => {
      blobs.push(new Blob(batch as BlobPart[]));
      batch = [];
      batchSize = 0;
    };
    zip.generateInternalStream({ type: "uint8array", streamFiles: true, compression: "STORE" })
      .on("data", (chunk: Uint8Array, meta: { percent: number }) => {
        batch.push(chunk);
        batchSize += chunk.length;
        if (batchSize >= 16 * 1024 * 1024) flush();
        progress(meta.percent);
      })
      .on("error", reject)
      .on("end", () => {
        flush();
        resolve(new Blob(blobs, { type: "application/zip" }));
      })
      .resume();
  });
}

export async function buildZipPackage(progress: (percent: number) => void): Promise<Blob> {
  const config = zipConfig();
  const { width, height } = customSize();
  const html = playerHtml(pageStyle(playerSize(), width, height), { address: "./playlist.json" });
  const snippet = byId("snippet");
  if (snippet) snippet.textContent = html;
  const playlistText = JSON.stringify(config, null, 2);
  const zip = new JSZip();
  zip.file("player.html", html);
  zip.file("playlist.json", playlistText);
  zip.file("runtime/.htaccess", htaccessText);
  zip.folder("media");
  // From disk the page can't read playlist.json itself: the table answers it.
  const table: LocalBlobEntry[] = [{ key: "playlist.json", blob: new Blob([playlistText]) }];
  const add = (path: string, blob: Blob) => {
    zip.file(path, blob);
    if (isEmbeddable(path)) table.push({ key: path, blob });
  };
  for (const entry of state.queue) if (entry.payload && entry.payloadName) add(mediaPath(entry.payloadName), entry.payload);
  if (state.adFile.file && config.settings?.ads?.some((ad) => ad.url === mediaAddress(state.adFile.name))) {
    add(mediaPath(state.adFile.name), state.adFile.file);
  }
  progress(10);
  for (const name of await fetchRuntimeNames(playerAssetUrl("runtime-files.json"))) {
    const blob = await fetchAsset(`runtime/${name}`);
    if (!blob) continue;
    if (name.endsWith(".wasm")) {
      const packed = await gzipBlob(blob);
      zip.file(`runtime/${name}.gz`, packed);
      table.push({ key: packedRuntimeKey, blob: packed });
    } else {
      add(`runtime/${name}`, blob);
    }
  }
  progress(30);
  zip.file("runtime/local-bytes.js", await collect(localBytesPieces(table)));
  for (const [path, stored] of [["vorureduvi.js", "vorureduvi.js"], ["vorureduvi.css", "vorureduvi.css"], ["src/skin.css", "vorureduvi.css"]]) {
    if (zip.file(stored)) continue;
    const blob = await fetchAsset(path);
    if (blob) zip.file(stored, blob);
  }
  progress(40);
  const archive = await generate(zip, (percent) => progress(40 + percent * 0.6));
  downloadBlob(archive, archiveName);
  return archive;
}
