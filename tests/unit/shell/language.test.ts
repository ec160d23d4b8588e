import { test } from "node:test";
import assert from "node:assert/strict";
import { startLanguage } from "../../../web/shell/language.ts";

// A stand-in host that answers from a table and records what was asked.
function host(answers: Record<string, unknown | Error>) {
  const asked: string[] = [];
  const invoke = async (name: string) => {
    asked.push(name);
    const answer = answers[name];
    if (answer instanceof Error) throw answer.message;
    return answer;
  };
  return { asked, invoke };
}

test("start-up language from storage and the host", async () => {
  const failing = new Error("Command take_pending_ui_locale not found");
  const cases: Array<[string | null, Record<string, unknown> | null, string, string[]]> = [
    ["zh", { take_pending_ui_locale: "en" }, "zh", []],
    ["en", { get_preferred_locale: "zh" }, "en", []],
    ["fr", { get_preferred_locale: "zh" }, "en", []],
    [null, { take_pending_ui_locale: "zh" }, "zh", ["take_pending_ui_locale"]],
    ["", { take_pending_ui_locale: "zh" }, "zh", ["take_pending_ui_locale"]],
    [null, { take_pending_ui_locale: null, get_preferred_locale: "zh" }, "zh", ["take_pending_ui_locale", "get_preferred_locale"]],
    [null, { take_pending_ui_locale: "", get_preferred_locale: "zh" }, "zh", ["take_pending_ui_locale", "get_preferred_locale"]],
    [null, { take_pending_ui_locale: failing, get_preferred_locale: "zh" }, "en", ["take_pending_ui_locale"]],
    [null, { take_pending_ui_locale: null, get_preferred_locale: failing }, "en", ["take_pending_ui_locale", "get_preferred_locale"]],
    [null, { take_pending_ui_locale: "zh-CN", get_preferred_locale: "zh" }, "en", ["take_pending_ui_locale"]],
    [null, { take_pending_ui_locale: null, get_preferred_locale: "zh-CN" }, "en", ["take_pending_ui_locale", "get_preferred_locale"]],
    [null, null, "en", []],
  ];
  for (const [stored, answers, expected, expectedAsked] of cases) {
    const h = answers ? host(answers) : null;
    const got = await startLanguage(stored, h ? h.invoke : null);
    assert.equal(got, expected, `${stored} ${JSON.stringify(answers)}`);
    assert.deepEqual(h?.asked ?? [], expectedAsked, `${stored} ${JSON.stringify(answers)}`);
  }
});
