// The few system calls the module's C library may make. Output goes to the
// console; any other call answers "not supported" (ENOSYS).
const utf8Decoder = new TextDecoder();
const ERRNO = { ENOSYS: 52, ESPIPE: 70 };

type SystemCall = (...args: number[]) => number;

export function wasiImports(memory: () => WebAssembly.Memory): Record<string, SystemCall> {
  const calls: Record<string, SystemCall> = {
    fd_write(fd, iovs, count, written) {
      const buffer = memory().buffer;
      const mem = new DataView(buffer);
      let text = "";
      let total = 0;
      for (let i = 0; i < count; i++) {
        const ptr = mem.getUint32(iovs + i * 8, true);
        const len = mem.getUint32(iovs + i * 8 + 4, true);
        text += utf8Decoder.decode(new Uint8Array(buffer, ptr, len));
        total += len;
      }
      mem.setUint32(written, total, true);
      if (text.trim()) (fd === 2 ? console.warn : console.log)("[brelvin] " + text.replace(/\n$/, ""));
      return 0;
    },
    fd_close: () => 0,
    fd_seek: () => ERRNO.ESPIPE,
    proc_exit(code) {
      throw new Error("brelvin.wasm exited with status " + code);
    },
    clock_time_get(id, _precision, out) {
      const ns = BigInt(Math.round((id === 0 ? Date.now() : performance.now()) * 1e6));
      new DataView(memory().buffer).setBigUint64(out, ns, true);
      return 0;
    },
    random_get(ptr, len) {
      crypto.getRandomValues(new Uint8Array(memory().buffer, ptr, len));
      return 0;
    },
  };
  return new Proxy(calls, {
    get: (target, name: string) => (name in target ? target[name] : () => ERRNO.ENOSYS),
  });
}
