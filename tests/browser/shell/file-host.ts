// The host's file writing as the builder page sees it, carried out by the
// test into a real folder: write_file writes whole, write_file_open starts a
// write under a temporary name that write_file_append adds raw bytes to,
// write_file_commit renames into place and write_file_discard removes. `failOn` makes the writes of one file fail.
import { mkdirSync, renameSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import type { BoundCommands } from "./shell-page.ts";

export const diskFullText = "No space left on device (os error 28)";

export interface FileHost {
  commands: BoundCommands;
  // Paths of every finished write, in order.
  written: string[];
}

function decoded(args: Record<string, unknown>): Buffer {
  return Buffer.from(String(args.dataBase64), "base64");
}

export function fileHost(failOn: (path: string) => boolean = () => false): FileHost {
  const written: string[] = [];
  const open = new Map<string, { path: string; temporary: string }>();
  let next = 1;
  const session = (args: Record<string, unknown>) => {
    const found = open.get(String(args.handle));
    if (!found) throw new Error("no open write under that handle");
    return found;
  };
  const commands: BoundCommands = {
    write_file: (args) => {
      const path = String(args.path);
      if (failOn(path)) throw new Error(diskFullText);
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, decoded(args));
      written.push(path);
      return null;
    },
    write_file_open: (args) => {
      const path = String(args.path);
      mkdirSync(dirname(path), { recursive: true });
      const temporary = join(dirname(path), `.${basename(path)}.part`);
      writeFileSync(temporary, "");
      const handle = String(next++);
      open.set(handle, { path, temporary });
      return handle;
    },
    write_file_append: (args, bytes) => {
      const { path, temporary } = session(args);
      if (!bytes) throw new Error("command write_file_append takes its bytes as a request body");
      // The disk fills up once some of the file is written.
      appendFileSync(temporary, bytes);
      if (failOn(path)) throw new Error(diskFullText);
      return null;
    },
    write_file_commit: (args) => {
      const { path, temporary } = session(args);
      renameSync(temporary, path);
      open.delete(String(args.handle));
      written.push(path);
      return null;
    },
    write_file_discard: (args) => {
      const { temporary } = session(args);
      rmSync(temporary, { force: true });
      open.delete(String(args.handle));
      return null;
    },
  };
  return { commands, written };
}
