// db_rules_edge.h: what the edge-fill, border, rotation and deskew classes
// share: the fill of a bin, the band widths' defaults, access, top-width
// copy and clipped value, and whether a cropping-mode change reaches a bin.
// Everything works on the window-0 objects of one image bin.
#pragma once

#include "db_rules.h"

// The current fill of the bin (IMAGEEDGEFILL, window 0); 0 when the fill
// is missing or inaccessible.
int DbEdgeFill(int a_iBin);
// True when the bin's fill paints fixed bands (white or black): only then
// are the four widths used.
bool DbEdgePaintsBand(int a_iBin);
// True when IMAGEEDGEFILLALLSIDES of the bin is 2 (the top width governs).
bool DbEdgeAllSides(int a_iBin);

// FixDefault of the fill, all sides and all size: the edge gate, then the
// base rules. DB_STS_SUCCESS.
EOSSTS DbEdgeEnumFixDefault(CDbEnum* a_pdbenum);
// FixDefault of a band width: the edge gate, then the range from its
// default minimum to the model's sheet height (a_blHeight) or width
// (common target; the built-in maximum without one), the default value the
// minimum; the height widths are then kept within the physical height; then
// the base FixDefault. DB_STS_SUCCESS.
EOSSTS DbEdgeWidthFixDefault(CDbRange* a_pdbrange, bool a_blHeight);
// Access of a band width: 1 (disabled) without fixed bands; else 5
// (readwritedisabled) when a_blFollowsTop and all sides is on, else 4.
EOSSTS DbEdgeWidthAccess(CDbRange* a_pdbrange, bool a_blFollowsTop);
// The width takes a_iValue (a top width) bounded by its own range.
void DbEdgeWidthTake(CDbRange* a_pdbrange, int a_iValue);
// The bin's top width (0 without one).
int DbEdgeTopWidth(int a_iBin);
// MakeXml of a band width: the value bounded by the sheet height
// (a_blHeight) or width of the source the coming scan uses, then the base
// element.
EOSSTS DbEdgeWidthMakeXml(CDbRange* a_pdbrange, long a_lValue, EDBDEVICEDATA a_edbdevicedata, bool a_blHeight);

// True when a change of CROPPINGMODE reaches a_iBin: made in that bin, or
// in another bin when its value or previous value is 5 (long paper, which
// all bins share).
bool DbRuleCroppingReaches(const DbModified& a_dbmodified, int a_iBin);
// The cropping mode of the bin (window 0), 0 without one.
int DbRuleCropping(int a_iBin);
// Stores a value the enumeration's current list holds (a rule never leaves
// a value outside its list); false when it is not an item.
bool DbRuleStoreItem(CDbEnum* a_pdbenum, int a_iValue);
