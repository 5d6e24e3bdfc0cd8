// A RunHost for tests: records every box and the requests of the run, and
// answers the state edition's inputs from plain fields.
#pragma once

#include <string>
#include <vector>

#include "updater/RunHost.h"

struct ShownBox {
  std::string text;
  std::string caption;
  BoxIcon icon;
};

class RecordingHost : public RunHost {
public:
  void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override {
    boxes.push_back({text, caption, icon});
  }
  void Terminate() override { terminated = true; }
  int StateIndex() const override { return stateIndex; }
  std::string StateText() const override { return stateIndex < 0 ? std::string() : state; }
  std::string ServerText() const override { return server; }
  void FocusState() override { focus = "cmbUF"; }
  void FocusServer() override { focus = "edtIPServidor"; }

  // Selects a state item by its text ("SP - 11").
  void SelectState(const std::string& item);

  std::vector<ShownBox> boxes;
  bool terminated = false;
  int stateIndex = -1;
  std::string state;
  std::string server;
  std::string focus;
};

const char* IconName(BoxIcon icon);
