// Game objects and the ordered lists that own them.
//
// A walk goes front to back over the list as it stands at each step: an object
// appended during the walk is visited later in the same walk; an object removed
// during the walk is unlinked at once and never visited again.
//
// Removed objects are not destroyed at once. The collision layers keep the tags
// of this frame's shapes until the next frame clears them, so an object removed
// in one tick can still be reported as hit in a later tick of the same frame.
// Removed objects therefore stay alive until ReleaseRemoved() runs at a point
// where no walk is running and the layers have been cleared (the play loop
// does this at the start of every frame), or until the list itself goes.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class TList;

// The root of every game object: Draw once per frame, Update once per tick.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual void Draw() {}
  virtual void Update() {}

  // The list that holds the object; null once it has been removed.
  TList* List() const { return list_; }
  // Removes the object from its list (nothing when it is in none).
  void RemoveFromList();

 private:
  friend class TList;
  TList* list_ = nullptr;
  std::size_t slot_ = 0;
};

class TList {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList();

  // Appends an object at the end and takes ownership; returns it. An object
  // already in a list stays where it is (that list owns it); null is returned.
  template <class T>
  T* Append(std::unique_ptr<T> object) {
    T* raw = object.get();
    if (raw == nullptr) return nullptr;
    if (raw->list_ != nullptr) {
      object.release();
      return nullptr;
    }
    AppendObject(std::move(object));
    return raw;
  }
  // Unlinks an object of this list (see the header comment for its lifetime).
  void Remove(TObject* object);
  // Unlinks every object.
  void Clear();

  int Count() const { return live_; }
  bool IsEmpty() const { return live_ == 0; }
  // The first object still linked, or null.
  TObject* First() const;

  // Calls fn(T*) for every object, front to back, by the walk rules above.
  // The objects must be of type T (each list holds one kind of object).
  template <class T = TObject, class Fn>
  void Walk(Fn&& fn) {
    WalkScope scope(*this);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (TObject* o = slots_[i].get()) fn(static_cast<T*>(o));
    }
  }

  // Destroys the objects removed so far. Does nothing while a walk runs.
  void ReleaseRemoved();

 private:
  struct WalkScope {
    explicit WalkScope(TList& l) : list(l) { ++list.walking_; }
    ~WalkScope() {
      if (--list.walking_ == 0) list.Compact();
    }
    TList& list;
  };

  void AppendObject(std::unique_ptr<TObject> object);
  // Closes the gaps left by removed objects; only between walks.
  void Compact();

  std::vector<std::unique_ptr<TObject>> slots_;    // in list order; null where removed
  std::vector<std::unique_ptr<TObject>> removed_;  // unlinked, not yet destroyed
  int live_ = 0;
  int walking_ = 0;
  bool gaps_ = false;
};

// Collision tags are the objects that wrote the shapes. An object stores
// itself with TagOf and a reader gets it back, by type, with TagAs (null when
// the tag is none or an object of another type).
inline void* TagOf(TObject* object) { return object; }
template <class T>
T* TagAs(void* tag) {
  return dynamic_cast<T*>(static_cast<TObject*>(tag));
}
