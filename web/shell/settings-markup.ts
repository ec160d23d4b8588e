// The markup of the Layout and Advance pages, made once at start-up from the
// choice tables so the drop-downs and their option texts stay in one place.
import {
  type Choice, adKindChoices, adSizeChoices, fontChoices, markKindChoices, paletteChoices, playerSizeChoices,
  positionChoices, styleChoices,
} from "./settings-options";

type Part = HTMLElement;

function make<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Record<string, string> = {}, ...children: Part[]) {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  el.append(...children);
  return el;
}

function label(key: string, forId: string): Part {
  return make("label", { class: "field-label", for: forId, "data-i18n": key });
}

function row(labelKey: string | null, id: string, control: Part, rowId?: string): Part {
  const attrs: Record<string, string> = { class: "field-row" };
  if (rowId) attrs.id = rowId;
  return make("div", attrs, labelKey ? label(labelKey, id) : make("span", { class: "field-label" }), control);
}

function select(id: string, choices: readonly Choice[], initial: string): HTMLSelectElement {
  const el = make("select", { id, class: "field" });
  for (const choice of choices) {
    const option = make("option", { value: choice.value });
    if (choice.translated) option.dataset.i18n = choice.label;
    else option.textContent = choice.label;
    option.selected = choice.value === initial;
    el.append(option);
  }
  return el;
}

function input(id: string, type: string, value: string, extra: Record<string, string> = {}): HTMLInputElement {
  const el = make("input", { id, type, class: type === "color" ? "field field-colour" : "field", ...extra });
  el.value = value;
  return el;
}

function check(id: string, labelKey: string, on: boolean, titleKey?: string): Part {
  const box = make("input", { id, type: "checkbox" });
  box.checked = on;
  const attrs: Record<string, string> = { class: "check" };
  if (titleKey) attrs["data-i18n-title"] = titleKey;
  return make("label", attrs, box, make("span", { "data-i18n": labelKey }));
}

function card(headingKey: string, ...rows: Part[]): Part {
  return make("section", { class: "card" }, make("h3", { class: "card-title", "data-i18n": headingKey }), ...rows);
}

function layoutPage(): Part[] {
  return [
    card(
      "side.lookTheme",
      row("side.style", "player-style", select("player-style", styleChoices, "modern")),
      row("side.skin", "player-palette", select("player-palette", paletteChoices, "azure")),
      row("side.accent", "accent", input("accent", "color", "#3b82f6")),
    ),
    card(
      "player.size",
      row("player.scale", "player-size", select("player-size", playerSizeChoices, "fill")),
      row("side.width", "width", input("width", "number", "640", { min: "320" }), "player-custom-w"),
      row("side.height", "height", input("height", "number", "360", { min: "180" }), "player-custom-h"),
      row("side.volume", "volume", input("volume", "range", "0.8", { min: "0", max: "1", step: "0.05" })),
      make("div", { class: "check-grid" }, check("autoplay", "side.autoplay", false), check("loop", "side.loop", false, "side.loopHint")),
    ),
    card(
      "side.buttons",
      make(
        "div",
        { class: "check-grid" },
        check("controls", "side.controls", true),
        check("auto-hide", "side.autoHide", true),
        check("show-playlist", "side.playlist", false),
        check("show-file", "side.file", false),
        check("show-url", "side.url", false),
        check("show-repeat-one", "side.one", false),
        check("show-repeat-list", "side.list", false),
        check("show-skin", "side.styleBtn", false),
      ),
    ),
  ];
}

function advancePage(): Part[] {
  const adFile = make("input", { id: "ad-file", type: "file", hidden: "" });
  const picker = make(
    "div",
    { class: "file-pick" },
    make("button", { type: "button", class: "btn", id: "pick-ad", "data-i18n": "ad.file" }),
    make("span", { class: "file-name", id: "ad-file-name" }),
    adFile,
  );
  const boldRow = make("div", { class: "field-row" }, make("span", { class: "field-label" }), check("mark-bold", "font.bold", true));
  return [
    card(
      "side.markLink",
      row("side.markContent", "mark-kind", select("mark-kind", markKindChoices, "text")),
      row(null, "mark", input("mark", "text", "", { "data-i18n-placeholder": "side.markPh", spellcheck: "false" }), "mark-text-row"),
      row(null, "mark-href", input("mark-href", "url", "", { "data-i18n-placeholder": "side.markHrefPh", spellcheck: "false" }), "mark-url-row"),
      row("place.label", "mark-pos", select("mark-pos", positionChoices, "top-right")),
      row("font.family", "mark-family", select("mark-family", fontChoices, "Arial, sans-serif")),
      row("font.size", "mark-size", input("mark-size", "number", "16", { min: "8", max: "96" })),
      boldRow,
      row("font.color", "mark-color", input("mark-color", "color", "#7ef0ff")),
      row("font.bg", "mark-bg", input("mark-bg", "color", "#2a3340")),
    ),
    card(
      "ad.title",
      row("ad.kind", "ad-kind", select("ad-kind", adKindChoices, "")),
      row("ad.at", "ad-at", input("ad-at", "number", "0", { min: "0" })),
      row("ad.for", "ad-for", input("ad-for", "number", "5", { min: "1" })),
      make("div", { class: "field-row", id: "ad-file-row" }, make("span", { class: "field-label" }), picker),
      make(
        "div",
        { class: "ad-panel", id: "ad-panel" },
        row("ad.size", "ad-size", select("ad-size", adSizeChoices, "player")),
        row("place.label", "ad-pos", select("ad-pos", positionChoices, "center"), "ad-place-row"),
        row("side.width", "ad-width", input("ad-width", "number", "640", { min: "1" }), "ad-custom-w"),
        row("side.height", "ad-height", input("ad-height", "number", "360", { min: "1" }), "ad-custom-h"),
      ),
    ),
  ];
}

export function buildSettingsPages(): void {
  document.querySelector('[data-page="look"]')?.replaceChildren(...layoutPage());
  document.querySelector('[data-page="controls"]')?.replaceChildren(...advancePage());
}
