// Helpers shared by the grid unit's source files.
#pragma once

#include <functional>

#include "platform/gui/GDI.h"
#include "platform/gui/ImgList.h"

class TColumnEh;
class TDataSet;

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
// Whether Column's next-value gesture must not start: a lookup cell whose
// list dataset has an edit or insert pending (stepping would post it, and so
// would putting the record in edit, which reads its lookup values anew).
bool LookupStepRefusedEh(TColumnEh* Column);
