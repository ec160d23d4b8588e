// Where a media file goes in a package, and the address its page asks for.

// A file name is one path segment inside media/, whatever it holds.
export const mediaPath = (name: string) => `media/${name.replace(/[\\/]/g, "_")}`;

// The address of a package file inside the page. "%", "#" and "?" would
// otherwise be read as an escape, a fragment or a query, and the page would
// ask for a file that isn't there.
export function packageAddress(path: string): string {
  return path.replace(/[%#?]/g, (c) => encodeURIComponent(c));
}
