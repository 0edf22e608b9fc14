// Linux accessibility adapter, inside: the ATK objects that stand for the tree's nodes, shared
// by the adapter's files (a11y_atk_*_posix.cc). Everything here runs on the adapter's GLib
// thread only: ATK and its bridge are not thread-safe, and the readers' calls arrive there.
#pragma once

#include <atk/atk.h>

#include <string>
#include <unordered_map>

#include "gui/a11y/adapter.h"

namespace zel {

// The id of the application object, the parent of the window in AT-SPI's tree (the tree's
// own ids start at 1).
constexpr a11yId kAtkAppId = 0;

// What the GLib thread knows: the newest snapshot, and the ATK object of each node a reader
// has asked for. Readers are answered from Tree alone.
struct atkState {
  a11ySnapshot Tree;
  std::unordered_map<a11yId, AtkObject*> Objects;  // one reference each
  a11yPost Post;
  a11yId Focus = 0;     // the node last announced as focused
  bool Active = false;  // the window has the keyboard
  bool OnBus = false;   // the root is registered: changes are told from then on
};

// The adapter's state; set while the GLib thread serves (GLib thread only).
atkState* atkCurrent();

// The ATK object for a node (made on first use; borrowed: do not unref). Null for an id the
// current tree does not hold.
AtkObject* atkObjectFor(a11yId id);
// A new reference to the same (for the ATK functions whose result the caller owns).
AtkObject* atkRefObjectFor(a11yId id);

// The node an ATK object stands for in the current tree; null when the node is gone.
const a11yNode* atkNodeOf(AtkObject* obj);
a11yId atkIdOf(AtkObject* obj);
// After its node left the tree: the object answers as defunct from then on.
void atkMarkGone(AtkObject* obj);

// Makes the object that stands for node `id` with the interfaces its role asks for.
AtkObject* atkNewObject(a11yId id, a11yRole role);

// Queues a reader's request to the UI thread.
bool atkPost(const a11yRequest& r);

// The text an object shows through AtkText (entry and log: their value; labels and the
// status line: their name).
std::string atkTextOf(const a11yNode& n);
bool atkHasText(a11yRole role);

// Interface setup for the object types (a11y/atk/text_posix.cc, a11y/atk/table_posix.cc).
void atkInitText(AtkTextIface* iface);
void atkInitEditableText(AtkEditableTextIface* iface);
void atkInitTable(AtkTableIface* iface);
void atkInitTableCell(AtkTableCellIface* iface);

// Code points of a UTF-8 text, and the byte position of a code point offset (clamped).
long atkCharCount(const std::string& s);
size_t atkByteOf(const std::string& s, long offset);

}  // namespace zel
