// The front end of the update run without a window: boxes are printed, the
// state edition's inputs come from the command line.
#pragma once

#include <iosfwd>
#include <string>

#include "updater/RunHost.h"

class HeadlessHost : public RunHost {
public:
  // `state` is the text of a state item ("SP - 11") or empty for none.
  // `progressLine`: `out` is a terminal, where a progress line is shown
  // (never in a file or a pipe, which keep only the boxes).
  HeadlessHost(std::string state, std::string server, std::ostream& out, std::ostream& err, bool progressLine = false);

  void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  void Terminate() override { terminateRequested_ = true; }
  int StateIndex() const override;
  std::string StateText() const override;
  std::string ServerText() const override { return server_; }
  void FocusState() override {}
  void FocusServer() override {}
  void Progress(int percent) override;

  bool TerminateRequested() const { return terminateRequested_; }

  // The 27 items of the state list, in their order.
  static int IndexOfState(const std::string& state);

private:
  std::string state_;
  std::string server_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminateRequested_ = false;
  bool progressLine_;
  int shownPercent_ = -1;  // on the terminal's last line; -1 for none
};
