// The root of the engine's components: owner-freed objects that can be told
// when a component they refer to goes away.
#pragma once

#include <vector>

class TAbBaseComponent;

enum TOperation { opInsert, opRemove };

class TAbBaseComponent {
public:
  TAbBaseComponent() = default;
  virtual ~TAbBaseComponent();
  TAbBaseComponent(const TAbBaseComponent&) = delete;
  TAbBaseComponent& operator=(const TAbBaseComponent&) = delete;

  // Runs once the stored properties of a component made from a form are set.
  virtual void Loaded() {}
  // AComponent is being inserted or removed (destroyed).
  virtual void Notification(TAbBaseComponent* AComponent, TOperation Operation);

  // Asks to be told (through Notification) when this component is destroyed.
  void FreeNotification(TAbBaseComponent* AComponent);
  void RemoveFreeNotification(TAbBaseComponent* AComponent);

  // Design time: property setters only store their values.
  bool Designing = false;

private:
  std::vector<TAbBaseComponent*> FFreeNotifies;
};
