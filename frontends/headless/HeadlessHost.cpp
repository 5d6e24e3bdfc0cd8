#include "frontends/headless/HeadlessHost.h"

#include <ostream>

#include "updater/Messages.h"
#include "updater/StateList.h"
#ifdef _WIN32
#include "updater/WideText.h"
#endif

HeadlessHost::HeadlessHost(std::string state, std::string server, std::ostream& out, std::ostream& err,
                           bool progressLine)
    : state_(std::move(state)), server_(std::move(server)), out_(out), err_(err), progressLine_(progressLine) {}

void HeadlessHost::Progress(int percent) {
  if (!progressLine_ || percent == shownPercent_) return;
  // Rewritten in place: the carriage return goes back to the line's start.
  out_ << '\r' << msg::Progresso(percent) << std::flush;
  shownPercent_ = percent;
}

void HeadlessHost::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  if (shownPercent_ >= 0) {
    // The box takes the progress line's place.
    out_ << '\r' << std::string(msg::Progresso(100).size(), ' ') << '\r' << std::flush;
    shownPercent_ = -1;
  }
  // A lone carriage return would send the terminal's cursor back over the
  // first sentence; print it as a line break.
  std::string printable;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool loneCr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    if (text[i] == '\r' && !loneCr) continue;
    printable += loneCr ? '\n' : text[i];
  }
  // Only the finished box and the report of an undone interrupted update are
  // results; every other box reports a problem
  // (the web server box too, although it carries the information icon).
  (void)icon;
  std::ostream& stream = caption == msg::CaptionFim || caption == msg::CaptionRecuperacao ? out_ : err_;
#ifdef _WIN32
  // The program's own texts are UTF-8, paths and system texts ANSI: the
  // console (switched to the ANSI code page) and files get it all in ANSI.
  stream << MixedTextToAnsi(caption) << ": " << MixedTextToAnsi(printable) << std::endl;
#else
  stream << caption << ": " << printable << std::endl;
#endif
}

int HeadlessHost::IndexOfState(const std::string& state) {
  for (int i = 0; i < StateCount; ++i)
    if (state == States[i]) return i;
  return -1;
}

int HeadlessHost::StateIndex() const { return IndexOfState(state_); }

std::string HeadlessHost::StateText() const { return StateIndex() < 0 ? std::string() : state_; }
