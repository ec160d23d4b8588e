// Editing a text field: the caret and selection, typing, erasing, moving
// by characters and lines, hitting positions with the mouse, scrolling.
#include <algorithm>
#include <cmath>

#include "display/edit_text.h"
#include "display/utf8.h"

namespace brelvin::display {

// Positions count UTF-16 units, not bytes, and are cut to the text's length. The caret may lie
// before the anchor.
void EditText::set_selection(size_t anchor, size_t caret) {
  size_t n = length();
  anchor_ = std::min(anchor, n);
  caret_ = std::min(caret, n);
  reveal_caret();
  invalidate();
}

std::string EditText::selected_text() const {
  if (password()) return {};
  size_t from = byte_offset(selection_begin()), to = byte_offset(selection_end());
  return text_.substr(from, to - from);
}

// Typing and erasing both end here: the selected range is swapped for the filtered text and the
// caret is left after it. Positions are in UTF-16 units, while text_ and spans_ are indexed by
// byte.
void EditText::replace_selection(const std::string& utf8) {
  size_t begin = selection_begin(), end = selection_end();
  size_t from = byte_offset(begin), to = byte_offset(end);
  size_t kept_units = length() - (end - begin);
  // The selected units are about to go, so they free room: with a limit of 10, 8 units present and
  // 3 of them selected, 5 may be added. A limit of 0 means none, and text already over the limit
  // gives 0 instead of wrapping below zero.
  size_t room = def_ && def_->max_length ? (def_->max_length > kept_units ? def_->max_length - kept_units : 0) : SIZE_MAX;
  std::string add;
  size_t added = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code = next_code(utf8, i);
    if (code == '\r' && i < utf8.size() && utf8[i] == '\n') continue;  // one break, not two
    if (code == '\r' || code == '\n') {
      if (!multiline) continue;
      code = '\r';  // the break fields keep
    }
    if (code < 32 && code != '\r' && code != '\t') continue;
    // Adding stops at the first character that does not fit, and a pair is not split: with room
    // for 1 unit, a character beyond the BMP is left out along with all that follows it.
    if (added + utf16_units(code) > room) break;
    append_utf8(add, code);
    added += utf16_units(code);
  }
  // Empty text over a selection carries on, since that is how erase() deletes.
  if (add.empty() && begin == end) return;
  // New text takes the format of the character it follows.
  TextFormat f = from > 0 && from - 1 < spans_.size() ? spans_[from - 1] : spans_.empty() ? format_ : spans_.front();
  text_.replace(from, to - from, add);
  // There is one format per byte of text_, so the same byte range is replaced here. The bounds are
  // cut to the size of spans_ in case it is shorter than the text.
  spans_.erase(spans_.begin() + long(std::min(from, spans_.size())), spans_.begin() + long(std::min(to, spans_.size())));
  spans_.insert(spans_.begin() + long(std::min(from, spans_.size())), add.size(), f);
  html_ = text_;
  caret_ = anchor_ = begin + added;
  text_changed();
  reveal_caret();
}

// With nothing selected, the caret alone is moved over one character. The anchor stays behind, and
// the range between them is what replace_selection() removes.
void EditText::erase(bool forward) {
  if (selection_begin() == selection_end()) {
    size_t n = length();
    if (forward ? caret_ >= n : caret_ == 0) return;
    // A step over a whole character: two units for one beyond the BMP.
    size_t at = byte_offset(caret_);
    if (forward) {
      size_t i = at;
      caret_ += utf16_units(next_code(text_, i));
    } else {
      // Steps back over UTF-8 continuation bytes to the lead byte: for C3 A9 it passes A9 and
      // stops on C3, from where the character is decoded to learn its units.
      size_t i = at;
      while (i > 0 && (uint8_t(text_[i - 1]) & 0xc0) == 0x80) --i;
      if (i > 0) --i;
      size_t j = i;
      caret_ -= utf16_units(next_code(text_, j));
    }
  }
  replace_selection("");
}

// An index equal to a line's end belongs to that line, and one past the last line gives the last.
size_t EditText::line_of(size_t index) const {
  const std::vector<Line>& ls = lines();
  for (size_t i = 0; i < ls.size(); ++i)
    if (index <= ls[i].end) return i;
  return ls.empty() ? 0 : ls.size() - 1;
}

float EditText::caret_x(size_t index) const {
  // layout() is called before lines_ is read directly, and index_at() keeps the same order.
  const std::vector<Placed>& placed = layout();
  const Line& line = lines_[line_of(index)];
  for (size_t i = line.first; i < line.last; ++i)
    if (placed[i].index >= index) return placed[i].x;
  if (line.last > line.first) return placed[line.last - 1].x + placed[line.last - 1].advance;
  // An empty line: where its text would start.
  return float(bounds().x_min) + 40 + (def_ ? def_->left_margin : 0);
}

size_t EditText::index_at(Point p) const {
  const std::vector<Placed>& placed = layout();
  const std::vector<Line>& ls = lines_;
  if (ls.empty()) return 0;
  // Into layout space: undo the scrolling.
  float y = p.y + (ls[size_t(scroll_v() - 1)].top - ls[0].top);
  // scroll_h_ is in pixels, while the layout counts 20 units to a pixel.
  float x = p.x + float(scroll_h_ * 20);
  size_t li = 0;
  while (li + 1 < ls.size() && y >= ls[li].bottom) ++li;
  const Line& line = ls[li];
  // The nearer edge of a character wins: with x 100 and advance 60, a hit at 129 gives the place
  // before it and one at 130 the place after.
  for (size_t i = line.first; i < line.last; ++i)
    if (x < placed[i].x + placed[i].advance / 2) return placed[i].index;
  return line.end;
}

void EditText::move_caret(Motion motion, bool extend) {
  size_t n = length();
  bool had_selection = selection_begin() != selection_end();
  size_t to = caret_;
  switch (motion) {
    case Motion::Left:
      // Without shift a selection collapses to its start.
      if (had_selection && !extend) to = selection_begin();
      else if (to > 0) {
        size_t at = byte_offset(to), i = at;
        while (i > 0 && (uint8_t(text_[i - 1]) & 0xc0) == 0x80) --i;
        if (i > 0) --i;
        size_t j = i;
        to -= utf16_units(next_code(text_, j));
        // After the step, i is on the LF. A CR just before it takes one unit more, so the caret
        // does not stop inside the pair.
        if (to > 0 && text_[i] == '\n' && i > 0 && text_[i - 1] == '\r') --to;  // over CR LF at once
      }
      break;
    case Motion::Right:
      if (had_selection && !extend) to = selection_end();
      else if (to < n) {
        size_t i = byte_offset(to);
        // This has to be worked out before next_code() moves i past the CR.
        bool crlf = text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n';
        to += utf16_units(next_code(text_, i)) + (crlf ? 1 : 0);
      }
      break;
    case Motion::Up:
    case Motion::Down: {
      size_t li = line_of(caret_);
      // Up from the first line goes to the start of the text, and Down from the last line to its
      // end.
      if (motion == Motion::Up ? li == 0 : li + 1 >= lines().size()) {
        to = motion == Motion::Up ? 0 : n;
        break;
      }
      const Line& next = lines_[motion == Motion::Up ? li - 1 : li + 1];
      // Aims just inside the neighbouring line at the caret's x. index_at() adds the scrolling to
      // its point, so the next two lines take it off first.
      Point at{caret_x(caret_), next.top + 1};
      at.y -= lines_[size_t(scroll_v() - 1)].top - lines_[0].top;
      at.x -= float(scroll_h_ * 20);
      to = index_at(at);
      break;
    }
    case Motion::LineStart: to = lines()[line_of(caret_)].begin; break;
    case Motion::LineEnd: to = lines()[line_of(caret_)].end; break;
    case Motion::TextStart: to = 0; break;
    case Motion::TextEnd: to = n; break;
  }
  set_selection(extend ? anchor_ : to, to);
}

// Lines count from 1. The stored value is limited on reading because the text may have become
// shorter since it was set.
int EditText::scroll_v() const {
  return std::clamp(scroll_v_, 1, std::max(1, max_scroll_v()));
}

void EditText::set_scroll_v(int line) {
  scroll_v_ = std::clamp(line, 1, std::max(1, max_scroll_v()));
  invalidate();
}

// The lines that fit from `first` (0-based) down the field's inside.
static int lines_fitting(const std::vector<EditText::Line>& ls, size_t first, float room) {
  int count = 0;
  for (size_t i = first; i < ls.size() && ls[i].bottom - ls[first].top <= room + 0.5f; ++i) ++count;
  return count;
}

int EditText::max_scroll_v() const {
  const std::vector<Line>& ls = lines();
  if (ls.empty()) return 1;
  float room = float(bounds().y_max - bounds().y_min) - 80;
  // The first line from which the last line still shows whole.
  size_t first = ls.size() - 1;
  while (first > 0 && ls.back().bottom - ls[first - 1].top <= room + 0.5f) --first;
  return int(first) + 1;
}

int EditText::bottom_scroll_v() const {
  const std::vector<Line>& ls = lines();
  int v = scroll_v();
  if (ls.empty()) return 1;
  float room = float(bounds().y_max - bounds().y_min) - 80;
  return v + std::max(1, lines_fitting(ls, size_t(v - 1), room)) - 1;
}

double EditText::max_scroll_h() const {
  double inside = (bounds().x_max - bounds().x_min - 80) / 20.0;
  return std::max(0.0, text_width() - inside);
}

void EditText::set_scroll_h(double pixels) {
  // NaN would pass through clamp unchanged, since its comparisons are false, so it is turned into
  // 0 first.
  scroll_h_ = std::clamp(std::isnan(pixels) ? 0 : pixels, 0.0, max_scroll_h());
  invalidate();
}

// Scrolls no further than needed: a caret line above the view becomes the first line shown, and
// one below it becomes the last.
void EditText::reveal_caret() {
  const std::vector<Line>& ls = lines();
  if (ls.empty()) return;
  int li = int(line_of(caret_)) + 1;
  if (li < scroll_v()) scroll_v_ = li;
  else if (li > bottom_scroll_v()) {
    float room = float(bounds().y_max - bounds().y_min) - 80;
    size_t first = size_t(li - 1);
    while (first > 0 && ls[size_t(li - 1)].bottom - ls[first - 1].top <= room + 0.5f) --first;
    scroll_v_ = int(first) + 1;
  }
  if (word_wrap) return;
  double inside = (bounds().x_max - bounds().x_min - 80) / 20.0;
  double x = (caret_x(caret_) - bounds().x_min - 40) / 20.0;
  // A caret inside the view leaves the scroll alone. With 100 pixels inside, no scroll and the
  // caret at 130, the scroll becomes 30.
  if (x < scroll_h_) scroll_h_ = std::max(0.0, x);
  else if (x > scroll_h_ + inside) scroll_h_ = x - inside;
}

}  // namespace brelvin::display
