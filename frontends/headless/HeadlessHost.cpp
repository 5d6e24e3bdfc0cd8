#include "frontends/headless/HeadlessHost.h"

#include <ostream>

#include "updater/Messages.h"
#include "updater/StateList.h"
#ifdef _WIN32
#include "updater/WideText.h"
#endif

HeadlessHost::HeadlessHost(std::string state, std::string server, std::ostream& out, std::ostream& err)
    : state_(std::move(state)), server_(std::move(server)), out_(out), err_(err) {}

void HeadlessHost::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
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
