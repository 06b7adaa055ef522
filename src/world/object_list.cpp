/*
 * Each list owns its objects through a vector of slots, and every object records its list and slot
 * index, so Remove finds its slot directly. Removing moves ownership into removed_ and leaves a
 * null slot. Compact squeezes the nulls out and renumbers the slots, but only once no walk is
 * running, because Walk steps through the slots by index.
 */
#include "world/object_list.h"

#include <algorithm>

void TObject::RemoveFromList() {
  if (list_ != nullptr) list_->Remove(this);
}

TList::~TList() {
  // Objects still linked learn that their list is gone before they are.
  for (auto& o : slots_) {
    if (o) o->list_ = nullptr;
  }
}

void TList::AppendObject(std::unique_ptr<TObject> object) {
  object->list_ = this;
  object->slot_ = slots_.size();
  slots_.push_back(std::move(object));
  ++live_;
}

void TList::Remove(TObject* object) {
  if (object == nullptr || object->list_ != this) return;
  const std::size_t slot = object->slot_;
  object->list_ = nullptr;
  removed_.push_back(std::move(slots_[slot]));
  --live_;
  gaps_ = true;
  if (walking_ == 0) Compact();
}

void TList::Clear() {
  for (auto& o : slots_) {
    if (!o) continue;
    o->list_ = nullptr;
    removed_.push_back(std::move(o));
  }
  live_ = 0;
  gaps_ = true;
  if (walking_ == 0) Compact();
}

TObject* TList::First() const {
  for (const auto& o : slots_) {
    if (o) return o.get();
  }
  return nullptr;
}

void TList::ReleaseRemoved() {
  if (walking_ == 0) removed_.clear();
}

void TList::Compact() {
  if (!gaps_) return;
  auto end = std::remove(slots_.begin(), slots_.end(), nullptr);
  slots_.erase(end, slots_.end());
  // Renumbering keeps each slot_ equal to the object's index, which Remove relies on to find the
  // object's slot.
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i]->slot_ = i;
  gaps_ = false;
}
