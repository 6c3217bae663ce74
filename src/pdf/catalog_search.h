// The document catalog of a rebuilt table whose scan found no trailer that
// names one: chosen among the objects the scan found, with the document's
// information dictionary.
#pragma once

#include "pdf/xref_table.h"

namespace vn {

// Sets the table's root to the last dictionary of "Type" "Catalog" in the
// file whose "Pages" is a page-tree node (a dictionary with "Kids"), and its
// trailer to a new dictionary of that "Root" and, when there is one, the
// "Info" of the last information dictionary. An object stored in an object
// stream stands where its stream stands, in its order there. Every object
// is parsed within its own bytes (up to the next object the scan found) and
// at most twice, so the search costs time linear in the file's size. False
// when no such catalog is found. The table must be current, with the
// entries of its object streams added.
bool findCatalog(XrefTable& table);

}  // namespace vn
