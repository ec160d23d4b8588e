// Asks in the element itself before a movie opens an address; one question
// at a time, later requests while it shows are dropped.
export const CONFIRM_STYLE =
  ".confirm{position:absolute;left:50%;top:50%;transform:translate(-50%,-50%);max-width:80%;padding:12px 16px;" +
  "background:#222;color:#eee;font:14px sans-serif;border-radius:6px;box-shadow:0 2px 12px #0008;overflow-wrap:anywhere}" +
  ".confirm p{margin:0 0 10px}.confirm button{margin-right:8px;font:inherit}";

function button(text: string, className: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.textContent = text;
  b.className = className;
  return b;
}

export function confirmOpen(shadow: ShadowRoot, href: string, open: () => void): void {
  if (shadow.querySelector(".confirm")) return;
  const box = document.createElement("div");
  box.className = "confirm";
  box.setAttribute("role", "dialog");
  const text = document.createElement("p");
  text.textContent = "This movie wants to open " + href;
  const yes = button("Open", "open");
  const no = button("Cancel", "cancel");
  box.append(text, yes, no);
  yes.addEventListener("click", () => {
    box.remove();
    open();
  });
  no.addEventListener("click", () => box.remove());
  shadow.appendChild(box);
  no.focus();
}
