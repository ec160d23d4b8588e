// The interface language: chosen by the user and stored, or at start-up taken
// from the host when nothing is stored.
import { markSelected } from "./check-marks";
import { type Language, isLanguage } from "./texts";

type Invoke = (name: string) => Promise<unknown>;

// A stored "en" or "zh" wins; any other stored value means English without
// asking. Only an empty store asks the host: the pending language first, the
// preferred one when that answers nothing. Anything but "en" or "zh" is English.
export async function startLanguage(stored: string | null, invoke: Invoke | null): Promise<Language> {
  if (isLanguage(stored)) return stored;
  if ((stored !== null && stored !== "") || !invoke) return "en";
  try {
    let answer = await invoke("take_pending_ui_locale");
    if (answer === null || answer === undefined || answer === "") answer = await invoke("get_preferred_locale");
    return isLanguage(answer) ? answer : "en";
  } catch {
    return "en";
  }
}

export function markLanguage(language: Language): void {
  markSelected(["lang-en", "lang-zh"], language === "zh" ? "lang-zh" : "lang-en");
}
