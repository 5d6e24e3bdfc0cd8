/*
 * Links components that refer to each other, so that when one is destroyed the others can drop
 * their pointers to it.
 */
#include "unzipper/AbBase.h"

#include <algorithm>

TAbBaseComponent::~TAbBaseComponent() {
  // Copy first: a notified component may unregister itself meanwhile.
  const std::vector<TAbBaseComponent*> notifies = FFreeNotifies;
  FFreeNotifies.clear();
  for (TAbBaseComponent* component : notifies) {
    component->RemoveFreeNotification(this);
    component->Notification(this, opRemove);
  }
}

void TAbBaseComponent::Notification(TAbBaseComponent*, TOperation) {}

void TAbBaseComponent::FreeNotification(TAbBaseComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    // AComponent is stored before this call, so its call back finds the entry and stops; stored
    // afterwards, the two would call each other without end.
    AComponent->FreeNotification(this);  // both sides learn of the other's end
  }
}

void TAbBaseComponent::RemoveFreeNotification(TAbBaseComponent* AComponent) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
}
