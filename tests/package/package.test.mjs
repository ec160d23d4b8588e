// The Debian package as a user gets it: what it holds and needs, its desktop
// entry and metainfo, and the installed program started from an unpacked copy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { exitOf, findWindow, readIfThere, startHost, startSessionBus, startXvfb, stopAll, waitFor, x } from "../host/x11.mjs";

const buildDir = process.env.VANTREO_BUILD_DIR;
const version = process.env.VANTREO_VERSION;
const run = (tool, args) => execFileSync(tool, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

let work, deb, root, xvfb;
before(async () => {
  work = mkdtempSync(join(tmpdir(), "vantreo-package-"));
  run("cpack", ["-G", "DEB", "-B", work, "--config", join(buildDir, "CPackConfig.cmake")]);
  deb = join(work, `vantreo_${version}_amd64.deb`);
  root = join(work, "root");
  run("dpkg-deb", ["-x", deb, root]);
  xvfb = await startXvfb();
});
after(async () => {
  await stopAll();
  await xvfb?.stop();
  rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const iconSizes = [16, 22, 24, 32, 48, 64, 128, 256];

test("the package holds the program and its desktop files, and nothing of the build", () => {
  const files = run("dpkg-deb", ["-c", deb]).split("\n").filter((line) => line.startsWith("-"))
    .map((line) => line.split(/\s+/).pop()).sort();
  assert.deepEqual(files, [
    "./usr/bin/vantreo",
    "./usr/share/applications/vantreo.desktop",
    ...iconSizes.map((size) => `./usr/share/icons/hicolor/${size}x${size}/apps/vantreo.png`),
    "./usr/share/icons/hicolor/scalable/apps/vantreo.svg",
    "./usr/share/man/man1/vantreo.1.gz",
    "./usr/share/metainfo/com.brelvin.vantreo.metainfo.xml",
  ].sort());
  for (const size of iconSizes) {
    const png = readFileSync(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/vantreo.png`));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `the ${size} px icon's size`);
  }
  // A white play triangle on blue: the centre is white, the ground left of it blue.
  const pixel = (px, py) => run("convert", [join(root, "usr/share/icons/hicolor/256x256/apps/vantreo.png"),
    "-format", `%[fx:int(255*p{${px},${py}}.r)],%[fx:int(255*p{${px},${py}}.g)],%[fx:int(255*p{${px},${py}}.b)]`, "info:"])
    .split(",").map(Number);
  assert.deepEqual(pixel(128, 128), [255, 255, 255]);
  const [r, g, b] = pixel(50, 128);
  assert.ok(b > 200 && b > r + 80 && b > g + 40, `blue ground: ${[r, g, b]}`);
  assert.match(run("man", ["-l", join(root, "usr/share/man/man1/vantreo.1.gz")]), /vantreo \[FILE\.\.\.\]/);
});

test("the control file names the package, its version and its precise dependencies", () => {
  const field = (name) => run("dpkg-deb", ["-f", deb, name]).trim();
  assert.equal(field("Package"), "vantreo");
  assert.equal(field("Version"), version);
  assert.equal(field("Architecture"), "amd64");
  const depends = field("Depends").split(/,\s*/).map((entry) => entry.split(" ")[0]);
  for (const needed of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libjavascriptcoregtk-4.1-0", "gstreamer1.0-plugins-base",
    "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-bad", "gstreamer1.0-libav", "xdg-utils"]) {
    assert.ok(depends.includes(needed), `depends on ${needed}: ${depends}`);
  }
  assert.deepEqual(depends.filter((name) => /-dev$|gtest|gmock|clang|haxe|node/.test(name)), [], "no build tool");
});

test("the desktop entry and the metainfo pass their validators", () => {
  const entry = join(root, "usr/share/applications/vantreo.desktop");
  run("desktop-file-validate", [entry]);
  run("appstreamcli", ["validate", "--no-net", join(root, "usr/share/metainfo/com.brelvin.vantreo.metainfo.xml")]);
  const keys = Object.fromEntries(readFileSync(entry, "utf8").split("\n").filter((line) => line.includes("="))
    .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]));
  assert.equal(keys.Name, "Vantreo");
  assert.equal(keys.Icon, "vantreo");
  assert.equal(keys.Exec, "vantreo %F");
  assert.equal(keys.Categories, "AudioVideo;Video;Development;");
  for (const type of ["application/x-shockwave-flash", "video/x-flv"]) assert.ok(keys.MimeType.split(";").includes(type), type);
  assert.ok(keys.Comment.length > 0);
});

// The window's media list, left of the preview, as grey levels.
function mediaListPixels(id, file) {
  x(xvfb.display, "import", ["-window", id, "-crop", "440x400+0+90", "-colorspace", "gray", "-depth", "8", `gray:${file}`]);
  return readFileSync(file);
}

test("the unpacked program opens its window and logs its start; a second start hands its file to that window", async () => {
  const home = join(work, "home");
  mkdirSync(home);
  // A valid, empty SWF movie of one frame.
  writeFileSync(join(home, "movie.swf"),
    Buffer.from([0x46, 0x57, 0x53, 0x0a, 0x15, 0, 0, 0, 0x30, 0x0a, 0x00, 0xa0, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00]));
  const bus = await startSessionBus();
  try {
    const program = join(root, "usr/bin/vantreo");
    const options = { home, display: xvfb.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, LANG: "en_US.UTF-8" } };
    const first = startHost(program, [], options);
    const id = await findWindow(xvfb.display, "Vantreo", first.child.pid);
    const log = join(home, ".config/vantreo/app.log");
    await waitFor("the start line", () => /\[INFO\] Vantreo starting\n/.test(readIfThere(log) ?? ""));
    // Let the builder page settle before its list is compared.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const before = mediaListPixels(id, join(work, "before.gray"));

    const second = startHost(program, ["movie.swf"], options);
    assert.deepEqual(await exitOf(second, 30000), { code: 0, signal: null }, second.output());
    await waitFor("the file's row in the first window", () => {
      const now = mediaListPixels(id, join(work, "after.gray"));
      let changed = 0;
      for (let i = 0; i < now.length; i += 1) if (Math.abs(now[i] - before[i]) > 40) changed += 1;
      return changed > 500;
    });
    const windows = x(xvfb.display, "xdotool", ["search", "--onlyvisible", "--name", "^Vantreo$"]).trim().split("\n");
    assert.equal(windows.filter((w) => /not found/.test(x(xvfb.display, "xprop", ["-id", w, "WM_TRANSIENT_FOR"]))).length, 1,
      "one window");
    assert.equal(first.child.exitCode, null);
    x(xvfb.display, "import", ["-window", id, join(buildDir, "test-artifacts", "package-opened-file.png")]);
    await first.stop();
    assert.equal(readFileSync(log, "utf8").match(/Vantreo starting/g).length, 2, "each start writes its line");
  } finally {
    await bus.stop();
  }
});
