// Helpers shared by the grid unit's source files.
#pragma once

#include <functional>

#include "platform/gui/GDI.h"
#include "platform/gui/ImgList.h"

class TColumnEh;
class TColumnFooterEh;
class TDataSet;
class TField;

// Moves Link from the image list in Field to Value and stores Value; the
// new list notifies Notified (when given) of its destruction. False when
// Value is already the one held.
bool RelinkImageListEh(TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link, TComponent* Notified);

// The extent of Text in Font and the font's metrics, on a screen context.
void MeasureFontTextEh(TFont* Font, const String& Text, TSize& Extent, TEXTMETRIC& Metrics);

// Whether DataSet can be searched without posting anything: open, and no
// edit or insert pending.
bool QuietlyVisitableEh(TDataSet* DataSet);
// Runs Visit, which may move DataSet's cursor, with its controls disabled,
// and brings the cursor back to its bookmark afterwards. A dataset that is
// not quietly visitable is not visited (false).
bool VisitQuietlyEh(TDataSet* DataSet, const std::function<void()>& Visit);
// The refusal of a text that names no row or item of Field's list.
[[noreturn]] void RaiseNotInListEh(const String& Text, TField* Field);
// Whether Column's next-value gesture must not start: a lookup cell whose
// list dataset has an edit or insert pending (stepping would post it, and so
// would putting the record in edit, which reads its lookup values anew).
bool LookupStepRefusedEh(TColumnEh* Column);

// Field's value (not null) by a FormatFloat pattern, from its exact form:
// decimals and 64-bit integers keep every digit; floats are formatted as
// the doubles they are.
String FormatFieldNumberEh(TField* Field, const String& Format);
// The text of an aggregate footer (sum, average or count) of Value, kept
// exactly as ten-thousandths, for the footer's field Field (nil for a
// count): the footer's DisplayFormat, else the field's, else the field's
// currency or plain form. The grid's footers and exports show the same.
String FooterNumberTextEh(TColumnFooterEh* Footer, TField* Field, Currency Value);
