// What the update run needs from whatever front end drives it: message boxes,
// the request to end the program, and (state edition) the two input fields.
// The window implements it with real widgets; the headless program with its
// command-line options and the terminal.
#pragma once

#include <string>

enum class BoxIcon { Information, Warning, Error };

class RunHost {
public:
  virtual ~RunHost() = default;

  // A modal box with one OK button; returns when the user has closed it.
  virtual void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
  // Asks the program to end once the current handler has returned.
  virtual void Terminate() = 0;

  // The state drop-down list: index of the selected item (-1 for none) and
  // its text (empty for none).
  virtual int StateIndex() const = 0;
  virtual std::string StateText() const = 0;
  // The server edit box, as typed.
  virtual std::string ServerText() const = 0;
  virtual void FocusState() = 0;
  virtual void FocusServer() = 0;

  // A sign of life during the long part of the run (the package's test and
  // extraction): the share done, 0 to 100, rising. Called on the run's
  // thread; a front end with no use for it leaves it alone.
  virtual void Progress(int /*percent*/) {}
};
