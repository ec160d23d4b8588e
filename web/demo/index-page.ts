// The demo page, with the demo movie's bytes inline.
export default function indexPage(): string {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vantreo</title></head><body></body></html>\n";
}
