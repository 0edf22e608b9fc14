// The events between two trees. Nodes are matched by id; a node that is new or gone shows
// only as a change of its parent's children, which is what the platforms' structure events
// carry (a reader then asks for the new children itself).
#include <unordered_map>

#include "gui/a11y/tree.h"

namespace zel {

std::vector<a11yEvent> diffA11yTrees(const a11yTree& before, const a11yTree& after) {
  std::vector<a11yEvent> out;
  if (before.Nodes.empty()) {
    // First tree: the adapter has nothing to update yet; only the focus is news.
    if (after.Focus != 0) out.push_back({a11yEventKind::FocusMoved, after.Focus, 0, ""});
    return out;
  }
  // From one frame to the next the nodes mostly stay in their places: look there first, and
  // index the old tree only when a node moved.
  std::unordered_map<a11yId, const a11yNode*> index;
  auto previous = [&](size_t i, a11yId id) -> const a11yNode* {
    if (i < before.Nodes.size() && before.Nodes[i].Id == id) return &before.Nodes[i];
    if (index.empty())
      for (const a11yNode& n : before.Nodes) index.emplace(n.Id, &n);
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
  };
  std::vector<const a11yNode*> olds(after.Nodes.size());
  for (size_t i = 0; i < after.Nodes.size(); ++i) olds[i] = previous(i, after.Nodes[i].Id);

  // Structure first, so that a reader asking about a changed node already finds it.
  for (size_t i = 0; i < after.Nodes.size(); ++i)
    if (olds[i] && olds[i]->Children != after.Nodes[i].Children)
      out.push_back({a11yEventKind::ChildrenChanged, after.Nodes[i].Id, 0, ""});
  std::vector<a11yEvent> announcements;
  for (size_t i = 0; i < after.Nodes.size(); ++i) {
    if (!olds[i]) continue;
    const a11yNode& n = after.Nodes[i];
    const a11yNode& o = *olds[i];
    if (o.Name != n.Name) out.push_back({a11yEventKind::NameChanged, n.Id, 0, n.Name});
    const bool caretMoved = o.Caret != n.Caret || o.SelectionStart != n.SelectionStart ||
                            o.SelectionEnd != n.SelectionEnd;
    if (o.Value != n.Value) {
      out.push_back({a11yEventKind::ValueChanged, n.Id, 0, ""});
    } else if (o.Log != n.Log) {
      // The log only grows: what came is its end, read from the store it shares with the
      // window. Another store (or a shorter text) is a new text.
      if (o.Log.Store == n.Log.Store && o.Log.Bytes < n.Log.Bytes) {
        out.push_back({a11yEventKind::TextAppended, n.Id, 0,
                       logBytes(n.Log, o.Log.Bytes, n.Log.Bytes), o.Log.Chars});
        if (caretMoved) out.push_back({a11yEventKind::CaretMoved, n.Id, 0, ""});
      } else {
        out.push_back({a11yEventKind::ValueChanged, n.Id, 0, ""});
      }
    } else if (caretMoved) {
      out.push_back({a11yEventKind::CaretMoved, n.Id, 0, ""});
    }
    if (o.States != n.States)
      out.push_back({a11yEventKind::StatesChanged, n.Id, o.States ^ n.States, ""});
    if (!(o.Bounds == n.Bounds)) out.push_back({a11yEventKind::BoundsChanged, n.Id, 0, ""});
    if (n.Live == a11yLive::Polite && o.LiveText != n.LiveText && !n.LiveText.empty())
      announcements.push_back({a11yEventKind::Announcement, n.Id, 0, n.LiveText});
  }
  if (after.Focus != 0 && after.Focus != before.Focus)
    out.push_back({a11yEventKind::FocusMoved, after.Focus, 0, ""});
  out.insert(out.end(), announcements.begin(), announcements.end());
  return out;
}

}  // namespace zel
