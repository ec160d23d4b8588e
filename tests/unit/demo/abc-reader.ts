// Reads an ABC block (the compiled script of an ActionScript 3 movie) far
// enough to list its classes and, for each method, the property accesses and
// calls it makes with the constant arguments pushed right before them.
import { ByteReader } from "./swf-reader";

export type Constant = number | string | boolean | null | undefined;

/** One property access or call; `args` holds constants, `undefined` for computed values. */
export interface Access {
  op: string;
  name: string;
  args: Constant[];
}

export interface AbcClass {
  name: string;
  superName: string;
  /** Instance constructor, instance methods by name, static initialiser. */
  constructorMethod: number;
  methods: Map<string, number>;
  staticInit: number;
}

export interface Abc {
  strings: string[];
  ints: number[];
  doubles: number[];
  multinames: string[];
  classes: AbcClass[];
  bodies: Map<number, Uint8Array>;
}

function readPool<T>(r: ByteReader, read: () => T, first: T): T[] {
  // Entry 0 of every pool is implied and not stored.
  const count = r.u30();
  const pool = [first];
  for (let i = 1; i < count; i++) pool.push(read());
  return pool;
}

function readMultinames(r: ByteReader, strings: string[]): string[] {
  const count = r.u30();
  const names = [""];
  for (let i = 1; i < count; i++) {
    const kind = r.u8();
    switch (kind) {
      case 0x07: case 0x0d: // QName, QNameA
        r.u30();
        names.push(strings[r.u30()] ?? "");
        break;
      case 0x0f: case 0x10: // RTQName, RTQNameA
        names.push(strings[r.u30()] ?? "");
        break;
      case 0x11: case 0x12: // RTQNameL, RTQNameLA
        names.push("");
        break;
      case 0x09: case 0x0e: // Multiname, MultinameA
        names.push(strings[r.u30()] ?? "");
        r.u30();
        break;
      case 0x1b: case 0x1c: // MultinameL, MultinameLA
        r.u30();
        names.push("");
        break;
      case 0x1d: { // TypeName (generic instance such as Vector.<int>)
        const base = r.u30();
        for (let n = r.u30(); n > 0; n--) r.u30();
        names.push(names[base] ?? "");
        break;
      }
      default:
        throw new Error(`unknown multiname kind 0x${kind.toString(16)}`);
    }
  }
  return names;
}

function skipMethodInfo(r: ByteReader): void {
  const params = r.u30();
  r.u30();
  for (let i = 0; i < params; i++) r.u30();
  r.u30();
  const flags = r.u8();
  if (flags & 0x08) for (let n = r.u30(); n > 0; n--) { r.u30(); r.u8(); }
  if (flags & 0x80) for (let i = 0; i < params; i++) r.u30();
}

function readTraits(r: ByteReader, multinames: string[]): Map<string, number> {
  const methods = new Map<string, number>();
  for (let n = r.u30(); n > 0; n--) {
    const name = multinames[r.u30()] ?? "";
    const kindByte = r.u8();
    const kind = kindByte & 0x0f;
    if (kind === 0 || kind === 6) { // slot, const
      r.u30(); r.u30();
      if (r.u30()) r.u8();
    } else if (kind === 4) { // class
      r.u30(); r.u30();
    } else if (kind >= 1 && kind <= 5) { // method, getter, setter, function
      r.u30();
      methods.set(name, r.u30());
    } else {
      throw new Error(`unknown trait kind ${kind}`);
    }
    if (kindByte & 0x40) for (let m = r.u30(); m > 0; m--) r.u30();
  }
  return methods;
}

export function readAbc(bytes: Uint8Array): Abc {
  const r = new ByteReader(bytes);
  r.u16(); r.u16();
  const ints = readPool(r, () => r.s32(), 0);
  readPool(r, () => r.u30(), 0);
  const doubles = readPool(r, () => r.d64(), NaN);
  const strings = readPool(r, () => new TextDecoder().decode(r.take(r.u30())), "");
  readPool(r, () => { r.u8(); return r.u30(); }, 0);
  readPool(r, () => { for (let n = r.u30(); n > 0; n--) r.u30(); return 0; }, 0);
  const multinames = readMultinames(r, strings);

  for (let n = r.u30(); n > 0; n--) skipMethodInfo(r);
  for (let n = r.u30(); n > 0; n--) {
    r.u30();
    for (let m = r.u30(); m > 0; m--) { r.u30(); r.u30(); }
  }

  const classCount = r.u30();
  const classes: AbcClass[] = [];
  for (let i = 0; i < classCount; i++) {
    const name = multinames[r.u30()] ?? "";
    const superName = multinames[r.u30()] ?? "";
    const flags = r.u8();
    if (flags & 0x08) r.u30();
    for (let m = r.u30(); m > 0; m--) r.u30();
    const constructorMethod = r.u30();
    classes.push({ name, superName, constructorMethod, methods: readTraits(r, multinames), staticInit: -1 });
  }
  for (const cls of classes) {
    cls.staticInit = r.u30();
    for (const [name, method] of readTraits(r, multinames)) cls.methods.set(`static ${name}`, method);
  }
  for (let n = r.u30(); n > 0; n--) {
    r.u30();
    readTraits(r, multinames);
  }

  const bodies = new Map<number, Uint8Array>();
  for (let n = r.u30(); n > 0; n--) {
    const method = r.u30();
    r.u30(); r.u30(); r.u30(); r.u30();
    bodies.set(method, r.take(r.u30()));
    for (let e = r.u30(); e > 0; e--) { r.u30(); r.u30(); r.u30(); r.u30(); r.u30(); }
    readTraits(r, multinames);
  }
  return { strings, ints, doubles, multinames, classes, bodies };
}

// Operand layout of every AVM2 instruction that has operands; all others have none.
type Operands = "u30" | "u30 u30" | "u8" | "s24" | "switch" | "debug";
const operandsOf: Record<number, Operands> = {
  0x04: "u30", 0x05: "u30", 0x06: "u30", 0x08: "u30",
  0x0c: "s24", 0x0d: "s24", 0x0e: "s24", 0x0f: "s24", 0x10: "s24", 0x11: "s24", 0x12: "s24",
  0x13: "s24", 0x14: "s24", 0x15: "s24", 0x16: "s24", 0x17: "s24", 0x18: "s24", 0x19: "s24",
  0x1a: "s24", 0x1b: "switch",
  0x24: "u8", 0x25: "u30", 0x2c: "u30", 0x2d: "u30", 0x2e: "u30", 0x2f: "u30", 0x31: "u30",
  0x32: "u30 u30", 0x40: "u30", 0x41: "u30", 0x42: "u30", 0x43: "u30 u30", 0x44: "u30 u30",
  0x45: "u30 u30", 0x46: "u30 u30", 0x49: "u30", 0x4a: "u30 u30", 0x4c: "u30 u30",
  0x4e: "u30 u30", 0x4f: "u30 u30", 0x53: "u30", 0x55: "u30", 0x56: "u30", 0x58: "u30",
  0x59: "u30", 0x5a: "u30", 0x5d: "u30", 0x5e: "u30", 0x5f: "u30", 0x60: "u30", 0x61: "u30",
  0x62: "u30", 0x63: "u30", 0x65: "u8", 0x66: "u30", 0x68: "u30", 0x6a: "u30", 0x6c: "u30",
  0x6d: "u30", 0x6e: "u30", 0x6f: "u30", 0x80: "u30", 0x86: "u30", 0x92: "u30", 0x94: "u30",
  0xb2: "u30", 0xc2: "u30", 0xc3: "u30", 0xef: "debug", 0xf0: "u30", 0xf1: "u30",
};

// Instructions that name a property, with the count of arguments they pop.
const accessOps: Record<number, [string, "argc" | number]> = {
  0x46: ["callproperty", "argc"], 0x4c: ["callproplex", "argc"], 0x4f: ["callpropvoid", "argc"],
  0x4a: ["constructprop", "argc"], 0x61: ["setproperty", 1], 0x68: ["initproperty", 1],
  0x66: ["getproperty", 0], 0x60: ["getlex", 0], 0x5d: ["findpropstrict", 0], 0x5e: ["findproperty", 0],
};

// Conversions leave a pushed constant's value as it was for our purposes.
const transparentOps = new Set([0x73, 0x74, 0x75, 0x82, 0x84]);

export interface MethodCode {
  accesses: Access[];
  /** Every constant the body pushes, in code order. */
  constants: Constant[];
}

/** The property accesses and calls of one method body, in code order. */
export function readMethodCode(abc: Abc, method: number): MethodCode {
  const code = abc.bodies.get(method);
  if (!code) throw new Error(`method ${method} has no body`);
  const r = new ByteReader(code);
  const accesses: Access[] = [];
  const constants: Constant[] = [];
  let pushed: Constant[] = [];
  while (r.remaining > 0) {
    const op = r.u8();
    let constant: Constant | "none" = "none";
    switch (operandsOf[op]) {
      case "u8": {
        const v = r.u8();
        if (op === 0x24) constant = v > 127 ? v - 256 : v;
        break;
      }
      case "u30": {
        const v = r.u30();
        if (op === 0x25) constant = (v << 2) >> 2;
        else if (op === 0x2c) constant = abc.strings[v];
        else if (op === 0x2d) constant = abc.ints[v];
        else if (op === 0x2f) constant = abc.doubles[v];
        else if (accessOps[op]) accesses.push({ op: accessOps[op][0], name: abc.multinames[v], args: [] });
        break;
      }
      case "u30 u30": {
        const name = r.u30();
        const argc = r.u30();
        if (accessOps[op]) {
          const args = Array.from({ length: argc }, (_, i) => pushed[pushed.length - argc + i]);
          accesses.push({ op: accessOps[op][0], name: abc.multinames[name], args });
        }
        break;
      }
      case "s24": r.s24(); break;
      case "switch": r.s24(); for (let n = r.u30() + 1; n > 0; n--) r.s24(); break;
      case "debug": r.u8(); r.u30(); r.u8(); r.u30(); break;
      default: break;
    }
    if (op === 0x26) constant = true;
    else if (op === 0x27) constant = false;
    else if (op === 0x20) constant = null;
    if (accessOps[op]?.[1] === 1) accesses[accesses.length - 1].args = [pushed[pushed.length - 1]];
    if (constant !== "none") {
      pushed.push(constant);
      constants.push(constant);
    } else if (!transparentOps.has(op)) {
      pushed = [];
    }
  }
  return { accesses, constants };
}
