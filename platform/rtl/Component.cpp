/*
 * Provides component ownership, naming and mutual free-notification. A component joins its owner's
 * components_ list on construction. The owner deletes the components it owns when it is torn down,
 * and each one leaves the owner's list. FreeNotification links two components both ways through
 * free_notifies_, so whichever is torn down first tells the other with opRemove. Teardown runs
 * once: from BeforeDestruction with virtual dispatch, or from the destructor with the TComponent
 * versions only. Names must be identifiers and unique among siblings, ignoring case.
 */
#include "platform/rtl/Component.h"

#include <algorithm>
#include <cctype>

#include "platform/rtl/SysUtils.h"

namespace {

// Compares byte by byte, ignoring case. Example: "Button1" matches "BUTTON1". Strings of different
// length never match.
bool SameAsciiText(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// The first character must be a letter or '_' and the rest letters, digits or '_'. Example: "_a1"
// passes; "1a" and "" fail. Each byte is cast to unsigned char before the ctype calls.
bool IsValidIdent(const String& Ident) {
  if (Ident.empty()) return false;
  auto first = static_cast<unsigned char>(Ident[0]);
  if (!(std::isalpha(first) || first == '_')) return false;
  return std::all_of(Ident.begin() + 1, Ident.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_';
  });
}

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source == nullptr)
    throw EConvertError("Cannot assign a %s to a %s", {String("nil"), ClassName()});
  // Assignment is delegated to the source. The base AssignTo always throws, so it works only where
  // a class overrides Assign or AssignTo.
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a %s to a %s", {ClassName(), Dest->ClassName()});
}

String TPersistent::GetNamePath() { return ClassName(); }

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  // At construction the name is still empty, so InsertComponent skips the name check.
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Objects deleted through `delete` were torn down in BeforeDestruction.
  TearDown(false);
}

void TComponent::BeforeDestruction() {
  TPersistent::BeforeDestruction();
  TearDown(true);
}

// The torn_down_ guard makes this run once. With Dispatch, the overridden Destroying and
// Notification are called. From the destructor the TComponent versions are called instead, because
// the derived overrides no longer apply there.
void TComponent::TearDown(bool Dispatch) {
  if (torn_down_) return;
  torn_down_ = true;
  if (Dispatch) Destroying();
  else TComponent::Destroying();
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    auto& back = other->free_notifies_;
    // The other side drops its link to this first, so its Notification handling does not find a
    // link to a component that is going away.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  // Owned components are deleted before this one leaves its own owner.
  FreeComponents(Dispatch);
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

// Marks this component and its whole owned tree csDestroying; the guard stops a second pass.
void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (%d)", {Index});
  return components_[static_cast<size_t>(Index)];
}

// Returns -1 with no owner or when the owner's list does not contain it.
int TComponent::ComponentIndex() const {
  if (owner_ == nullptr) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const String& AName) const {
  // An empty name never matches, so unnamed components cannot be looked up.
  if (AName.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameAsciiText(c->name_, AName)) return c;
  }
  return nullptr;
}

// An empty name is allowed and clears the name. Uniqueness is checked by the owner. An unowned
// component passes nullptr, for which the base check accepts any name.
void TComponent::SetName(const String& NewName) {
  if (name_ == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'%s' is not a valid component name", {NewName});
  if (owner_ != nullptr) {
    owner_->ValidateRename(this, name_, NewName);
  } else {
    ValidateRename(nullptr, name_, NewName);
  }
  name_ = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // A rename that changes only case skips the lookup. Example: "Edit1" to "EDIT1" passes even
  // though FindComponent would find the component itself.
  if (AComponent != nullptr && !SameAsciiText(CurName, NewName) && !NewName.empty()) {
    TComponent* found = FindComponent(NewName);
    if (found != nullptr && found != AComponent)
      throw EComponentError("A component named %s already exists", {NewName});
  }
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent->name_.empty()) ValidateRename(AComponent, String(), AComponent->name_);
  Insert(AComponent);
  // Owned components hear opInsert only after the new one is in the list and owned.
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Owned components hear opRemove while the departing one is still listed.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent) {
  components_.erase(std::remove(components_.begin(), components_.end(), AComponent), components_.end());
  AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents() { FreeComponents(true); }

void TComponent::FreeComponents(bool Dispatch) {
  // Works from the back: notify, unlink, delete. The loop re-checks for empty, so components added
  // by a handler are freed as well.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    if (Dispatch) Notification(c, opRemove);
    else TComponent::Notification(c, opRemove);
    Remove(c);
    delete c;
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // opRemove also drops any free-notification link to the departing component.
  if (Operation == opRemove && AComponent != nullptr) RemoveNotification(AComponent);
  // Iterate by index from the end: a handler may free components.
  for (size_t i = components_.size(); i-- > 0;) {
    // A handler may have shrunk the list, so indices past its new end are skipped.
    if (i < components_.size()) components_[i]->Notification(AComponent, Operation);
  }
}

// Links both ways without duplicates. Null and self are ignored.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), AComponent) == free_notifies_.end())
    free_notifies_.push_back(AComponent);
  auto& other = AComponent->free_notifies_;
  if (std::find(other.begin(), other.end(), this) == other.end()) other.push_back(this);
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), AComponent),
                       free_notifies_.end());
}

String TComponent::GetNamePath() { return name_; }

void TComponent::SetLoading(bool Loading) {
  if (Loading) state_.Include(csLoading);
  else state_.Exclude(csLoading);
}

void TComponent::SetReading(bool Reading) {
  if (Reading) state_.Include(csReading);
  else state_.Exclude(csReading);
}

// The designing flag is pushed down the whole owned tree.
void TComponent::SetDesigning(bool Designing) {
  if (Designing) state_.Include(csDesigning);
  else state_.Exclude(csDesigning);
  for (TComponent* c : components_) c->SetDesigning(Designing);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }
