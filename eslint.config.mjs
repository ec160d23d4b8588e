// Lint settings for the page code, the runtime's page glue, the tests and the
// build tools: `npx eslint .` (run by scripts/test.sh).
import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["build*/", "node_modules/", "**/*.generated.ts"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // Unused arguments keep a callback's documented shape; a leading
      // underscore marks them. A caught error may go unread.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", caughtErrors: "none" }],
    },
  },
  {
    files: ["**/*.ts"],
    rules: {
      // TypeScript's own check finds undefined names, with the DOM and Node
      // declarations this rule does not know.
      "no-undef": "off",
    },
  },
  {
    // Page scripts put into a page by the tests, with the names they are
    // handed filled in as text before they run.
    files: ["tests/browser/shell/bridge-stand-in.js"],
    languageOptions: { globals: { GLOBAL_NAME: "readonly", ANSWERS: "readonly", BOUND: "readonly" } },
  },
  {
    // Tests reach into pages and stand-ins whose shapes no type describes.
    files: ["tests/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
