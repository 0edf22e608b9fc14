// AtkTable and AtkTableCell over the result grid: the table's children are its rows (the
// header row first), a row's children its cells; headers and cells carry their place. Row
// numbers in ATK count the data rows from 0; the header row is reached through the column
// headers.
#include <glib.h>

#include "gui/a11y/atk/adapter_posix.h"

namespace zel {
namespace {

const a11yTree* tree() {
  atkState* s = atkCurrent();
  return s && s->Tree ? s->Tree.get() : nullptr;
}

// The cell of the table at (row, column); row -1 is the header row.
const a11yNode* cellAt(const a11yNode* table, int row, int column) {
  const a11yTree* t = tree();
  if (!t || !table) return nullptr;
  for (a11yId rid : table->Children) {
    const a11yNode* r = t->find(rid);
    if (!r || r->Role != a11yRole::Row || r->Row != row) continue;
    for (a11yId cid : r->Children)
      if (const a11yNode* c = t->find(cid); c && c->Column == column) return c;
  }
  return nullptr;
}

int columnCount(const a11yNode* table) {
  if (!table) return 0;
  if (table->ColumnCount > 0) return table->ColumnCount;
  // Without a count on the table: as many columns as the header row has.
  const a11yTree* t = tree();
  for (a11yId rid : table->Children)
    if (const a11yNode* r = t->find(rid); r && r->Role == a11yRole::Row && r->Row == -1)
      return static_cast<int>(r->Children.size());
  return 0;
}

const a11yNode* tableOf(AtkTable* t) { return atkNodeOf(ATK_OBJECT(t)); }

// The table a cell belongs to: its row's parent.
const a11yNode* tableOfCell(const a11yNode* cell) {
  const a11yTree* t = tree();
  for (const a11yNode* at = cell; at && t; at = t->find(at->Parent))
    if (at->Role == a11yRole::Table) return at;
  return nullptr;
}

AtkObject* refAt(AtkTable* t, gint row, gint column) {
  const a11yNode* c = cellAt(tableOf(t), row, column);
  return c ? atkRefObjectFor(c->Id) : nullptr;
}

gint nRows(AtkTable* t) {
  const a11yNode* n = tableOf(t);
  return n ? n->RowCount : 0;
}

gint nColumns(AtkTable* t) { return columnCount(tableOf(t)); }

AtkObject* columnHeader(AtkTable* t, gint column) {
  const a11yNode* c = cellAt(tableOf(t), -1, column);
  return c ? atkObjectFor(c->Id) : nullptr;  // not a new reference (ATK's rule here)
}

AtkObject* rowHeader(AtkTable* t, gint row) {
  const a11yNode* c = cellAt(tableOf(t), row, 0);
  return c && c->Role == a11yRole::RowHeader ? atkObjectFor(c->Id) : nullptr;
}

const gchar* columnDescription(AtkTable* t, gint column) {
  const a11yNode* c = cellAt(tableOf(t), -1, column);
  return c ? c->Name.c_str() : nullptr;
}

const gchar* rowDescription(AtkTable* t, gint row) {
  const a11yNode* c = cellAt(tableOf(t), row, 0);
  return c ? c->Name.c_str() : nullptr;
}

// Cell indexes as ATK's older calls count them: row by row over the data rows.
gint indexAt(AtkTable* t, gint row, gint column) {
  gint cols = nColumns(t);
  return row < 0 || column < 0 || column >= cols ? -1 : row * cols + column;
}
gint rowAtIndex(AtkTable* t, gint index) {
  gint cols = nColumns(t);
  return cols > 0 && index >= 0 ? index / cols : -1;
}
gint columnAtIndex(AtkTable* t, gint index) {
  gint cols = nColumns(t);
  return cols > 0 && index >= 0 ? index % cols : -1;
}

// ---- cells

const a11yNode* cellOf(AtkTableCell* c) { return atkNodeOf(ATK_OBJECT(c)); }

GPtrArray* headerCells(AtkTableCell* c, bool column) {
  GPtrArray* out = g_ptr_array_new_with_free_func(g_object_unref);
  const a11yNode* n = cellOf(c);
  if (!n) return out;
  const a11yNode* h = column ? cellAt(tableOfCell(n), -1, n->Column)
                             : cellAt(tableOfCell(n), n->Row, 0);
  if (h && h->Id != n->Id && (column || h->Role == a11yRole::RowHeader))
    g_ptr_array_add(out, atkRefObjectFor(h->Id));
  return out;
}

gboolean cellPosition(AtkTableCell* c, gint* row, gint* column) {
  const a11yNode* n = cellOf(c);
  if (!n) return FALSE;
  *row = n->Row;
  *column = n->Column;
  return TRUE;
}

gboolean cellSpan(AtkTableCell* c, gint* row, gint* column, gint* rowSpan, gint* columnSpan) {
  *rowSpan = *columnSpan = 1;
  return cellPosition(c, row, column);
}

AtkObject* cellTable(AtkTableCell* c) {
  const a11yNode* t = tableOfCell(cellOf(c));
  return t ? atkRefObjectFor(t->Id) : nullptr;
}

}  // namespace

void atkInitTable(AtkTableIface* i) {
  i->ref_at = refAt;
  i->get_index_at = indexAt;
  i->get_row_at_index = rowAtIndex;
  i->get_column_at_index = columnAtIndex;
  i->get_n_rows = nRows;
  i->get_n_columns = nColumns;
  i->get_column_extent_at = [](AtkTable*, gint, gint) -> gint { return 1; };
  i->get_row_extent_at = [](AtkTable*, gint, gint) -> gint { return 1; };
  i->get_column_header = columnHeader;
  i->get_row_header = rowHeader;
  i->get_column_description = columnDescription;
  i->get_row_description = rowDescription;
  i->is_selected = [](AtkTable*, gint, gint) -> gboolean { return FALSE; };
}

void atkInitTableCell(AtkTableCellIface* i) {
  i->get_column_span = [](AtkTableCell*) -> gint { return 1; };
  i->get_row_span = [](AtkTableCell*) -> gint { return 1; };
  i->get_column_header_cells = [](AtkTableCell* c) { return headerCells(c, true); };
  i->get_row_header_cells = [](AtkTableCell* c) { return headerCells(c, false); };
  i->get_position = cellPosition;
  i->get_row_column_span = cellSpan;
  i->get_table = cellTable;
}

}  // namespace zel
