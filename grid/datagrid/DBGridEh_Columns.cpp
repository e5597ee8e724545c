// DBGridEh: columns, titles, the column collection and its streams, the
// drop-down box settings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "platform/gui/GDI.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/FMTBcd.h"
#include "platform/rtl/FormStream.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The factory that builds a column's drop-down grid. GetLookupGrid calls its Create once per
// column and keeps the result, so replacing the factory affects only columns whose drop-down grid
// has not been built yet. While Create is null, every column's lookup grid stays nullptr.
TColumnDropDownGridFactoryEh g_drop_down_factory;

// The types the next-value gesture steps as numbers. SetNextFieldValue leaves any other type
// unchanged. Float and currency are included here but not in IsIntegerKind.
bool IsNumericKind(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftLargeint: case ftAutoInc:
      return true;
    default:
      return false;
  }
}

// The whole-number types. SteppedValue rounds these to 0 places, and GetKeyIndex reads their value
// directly as an image index.
bool IsIntegerKind(TFieldType T) {
  return T == ftSmallint || T == ftInteger || T == ftWord || T == ftLargeint || T == ftAutoInc;
}

// F's value plus Step, the next-value gesture's new value: integers and
// decimals add exactly (a null value counts as 0), an integer rounding half
// away from zero and a decimal to the field's places; floats add as floats.
// A sum beyond the exact kinds' range goes on as a float, which the field
// refuses with its own range error.
Variant SteppedValue(TField* F, double Step) {
  // Float and currency skip the exact path and add as doubles, with a null counted as 0.0; e.g.
  // 2.5 stepped by 1 gives 3.5.
  const TFieldType t = F->DataType();
  if (t == ftFloat || t == ftCurrency) return Variant((F->IsNull() ? 0.0 : F->AsFloat()) + Step);
  // Every other numeric kind goes through BCD so the addition is exact; a null becomes BCD zero.
  const TBcd value = F->IsNull() ? Int64ToBcd(0) : VarToBcd(F->Value());
  const TBcd sum = BcdAdd(value, DoubleToBcd(Step));
  TBcd rounded;
  // Integers round to 0 places. Decimals round to the field's Size, clamped to 0..18. E.g. an
  // integer 7 stepped by 2.5 sums to 9.5 and normalizes to 10; an FMTBcd field of size 2 holding
  // 1.25 stepped by 0.5 gives 1.75.
  const int places = IsIntegerKind(t) ? 0 : std::clamp(F->Size(), 0, 18);
  // When the sum cannot be normalized to those places, the unrounded sum goes back as a double.
  if (!NormalizeBcd(sum, rounded, MaxFMTBcdFractionSize, places)) return Variant(BcdToDouble(sum));
  try {
    // BcdToInt64 can still raise for a value outside Int64; the catch below turns that into a
    // double of the rounded value.
    return IsIntegerKind(t) ? Variant(static_cast<long long>(BcdToInt64(rounded))) : VarFMTBcdCreate(rounded);
  } catch (const EBcdException&) {
    return Variant(BcdToDouble(rounded));
  }
}

// Width of "0" and the overhang of Font, measured on a screen context.
void MeasureZero(TFont* Font, int& ZeroWidth, int& Overhang, int& AveWidth) {
  // The text is measured on a screen context, not on any grid's canvas.
  TSize sz;
  TEXTMETRIC tm;
  MeasureFontTextEh(Font, "0", sz, tm);
  // A zero width becomes 1, so SetWidth's division by ZeroWidth and DefaultWidth's product never
  // use 0.
  ZeroWidth = sz.cx > 0 ? sz.cx : 1;
  // DefaultWidth and SetWidth subtract this from each character and add it once per cell.
  Overhang = tm.tmOverhang;
  AveWidth = tm.tmAveCharWidth;
}

// The ";"-separated values of a key-list line.
std::vector<String> SplitValues(const String& Line) {
  // The result always has at least one element, which SetCheckboxState relies on with front().
  // E.g. "Y;y;1" gives {"Y","y","1"}, "A;" gives {"A",""} and an empty line gives one empty
  // string.
  std::vector<String> out;
  size_t start = 0;
  for (;;) {
    size_t p = Line.find(';', start);
    out.push_back(Line.substr(start, p == String::npos ? String::npos : p - start));
    if (p == String::npos) break;
    start = p + 1;
  }
  return out;
}

// Copies a special row; a colour the source never had written stays
// unwritten in the copy, so that it is not streamed.
void AssignSpecRow(TSpecRowEh* Dest, TSpecRowEh* Source) {
  // A source with an assigned colour is copied whole with Assign. Otherwise each setting is copied
  // on its own inside BeginUpdate/EndUpdate, and the colour is left untouched.
  if (Source->ColorAssigned()) return Dest->Assign(Source);
  Dest->BeginUpdate();
  Dest->SetCellsText(Source->CellsText());
  // An unassigned font is not copied, so the destination's font keeps following its default.
  if (Source->FontAssigned()) Dest->SetFont(Source->Font());
  Dest->SetShortCut(Source->ShortCut());
  Dest->SetShowIfNotInKeyList(Source->ShowIfNotInKeyList());
  Dest->SetValue(Source->Value());
  Dest->SetVisible(Source->Visible());
  Dest->EndUpdate();
}

}  // namespace

// This replaces the process-wide factory that every column's GetLookupGrid uses.
void SetColumnDropDownGridFactoryEh(const TColumnDropDownGridFactoryEh& Factory) { g_drop_down_factory = Factory; }
const TColumnDropDownGridFactoryEh& ColumnDropDownGridFactoryEh() { return g_drop_down_factory; }

// ---------------------------------------------------------------------------
// TColumnTitleEh

TColumnTitleEh::TColumnTitleEh(TColumnEh* Column) : column_(Column), font_(std::make_unique<TFont>()) {
  // The copy of the default font is taken before the change handler is attached, so it does not
  // count as an assigned title font.
  RefreshDefaultFont();
  font_->SetOnChange({this, &TColumnTitleEh::FontChanged});
}

TColumnTitleEh::~TColumnTitleEh() = default;

// The title's persistence owner is its column.
TPersistent* TColumnTitleEh::GetOwner() { return column_; }
TCustomDBGridEh* TColumnTitleEh::Grid() const { return column_->Grid(); }

// Every title change is reported as a change of its column.
void TColumnTitleEh::Changed(bool AllItems) { column_->Changed(AllItems); }

// Changes made by RefreshDefaultFont are ignored through font_refreshing_. Any other change marks
// the title font assigned, so from then on it stops following the grid's title font and is
// streamed. Changed(true) reports it for all items.
void TColumnTitleEh::FontChanged(TObject*) {
  if (font_refreshing_) return;
  column_->assigned_ |= TColumnEh::cvTitleFont;
  Changed(true);
}

// With a grid, the default is the grid's title font. A column outside any grid takes its own
// column font instead.
TFont* TColumnTitleEh::DefaultFont() const {
  if (TCustomDBGridEh* g = Grid()) return g->TitleFont();
  return column_->Font();
}

// This is const yet reassigns the font object's contents. It is skipped when the font is assigned,
// or already equal to the default, so OnChange does not fire needlessly. The flag makes
// FontChanged ignore the Assign.
void TColumnTitleEh::RefreshDefaultFont() const {
  if (column_->assigned_ & TColumnEh::cvTitleFont) return;
  TFont* def = DefaultFont();
  if (def == font_.get() || font_->Equals(*def)) return;
  font_refreshing_ = true;
  font_->Assign(def);
  font_refreshing_ = false;
}

// Each read resynchronizes, so an unassigned title font picks up later changes to the grid's title
// font without any notification.
TFont* TColumnTitleEh::Font() const {
  RefreshDefaultFont();
  return font_.get();
}

bool TColumnTitleEh::IsFontStored() const { return (column_->assigned_ & TColumnEh::cvTitleFont) != 0; }

// Each title setting resolves the same way: the assigned value first, then the grid's
// ColumnDefValues title default, then a fixed fallback when the column has no grid.
TAlignment TColumnTitleEh::Alignment() const {
  if (column_->assigned_ & TColumnEh::cvTitleAlignment) return alignment_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->Alignment();
  return taLeftJustify;
}
void TColumnTitleEh::SetAlignment(TAlignment Value) {
  // SetAssigned marks the value assigned even when it equals the inherited default. From then on
  // it no longer follows the grid.
  column_->SetAssigned(TColumnEh::cvTitleAlignment, alignment_, Value, true);
}

// Without an assigned caption, the caption is the field's DisplayName; an unbound column shows its
// FieldName, e.g. "Price".
String TColumnTitleEh::Caption() const {
  if (column_->assigned_ & TColumnEh::cvTitleCaption) return caption_;
  if (TField* f = column_->Field()) return f->DisplayName();
  return column_->FieldName();
}
// On a default column bound to a field, the caption is written to the field's DisplayLabel.
// caption_ and its assigned bit stay untouched, and Caption() reads the label back through
// DisplayName.
void TColumnTitleEh::SetCaption(const String& Value) {
  if (column_->IsDefaultColumn()) {
    if (TField* f = column_->Field()) {
      f->SetDisplayLabel(Value);
      return;
    }
  }
  column_->SetAssigned(TColumnEh::cvTitleCaption, caption_, Value, true);
}

TColor TColumnTitleEh::Color() const {
  if (column_->assigned_ & TColumnEh::cvTitleColor) return color_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->Color();
  return clBtnFace;
}
void TColumnTitleEh::SetColor(TColor Value) { column_->SetAssigned(TColumnEh::cvTitleColor, color_, Value, true); }

bool TColumnTitleEh::EndEllipsis() const {
  if (column_->assigned_ & TColumnEh::cvTitleEndEllipsis) return end_ellipsis_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->EndEllipsis();
  return false;
}
void TColumnTitleEh::SetEndEllipsis(bool Value) {
  column_->SetAssigned(TColumnEh::cvTitleEndEllipsis, end_ellipsis_, Value, true);
}
TTextOrientationEh TColumnTitleEh::Orientation() const {
  if (column_->assigned_ & TColumnEh::cvTitleOrientation) return orientation_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->Orientation();
  return tohHorizontal;
}
void TColumnTitleEh::SetOrientation(TTextOrientationEh Value) {
  column_->SetAssigned(TColumnEh::cvTitleOrientation, orientation_, Value, true);
}
bool TColumnTitleEh::TitleButton() const {
  if (column_->assigned_ & TColumnEh::cvTitleButton) return title_button_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->TitleButton();
  return false;
}
void TColumnTitleEh::SetTitleButton(bool Value) {
  column_->SetAssigned(TColumnEh::cvTitleButton, title_button_, Value, true);
}
bool TColumnTitleEh::ToolTips() const {
  if (column_->assigned_ & TColumnEh::cvTitleToolTips) return tool_tips_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Title()->ToolTips();
  return false;
}
void TColumnTitleEh::SetToolTips(bool Value) {
  // Report is false, so changing tool tips sends no Changed notification and causes no repaint.
  column_->SetAssigned(TColumnEh::cvTitleToolTips, tool_tips_, Value, false);
}

// The title's Is…Stored tests look only at the assigned bit. Unlike the column's own tests, they
// do not compare with the grid default, so an assigned value equal to the default is still
// streamed.
bool TColumnTitleEh::IsAlignmentStored() const {
  return (column_->assigned_ & TColumnEh::cvTitleAlignment) != 0;
}
bool TColumnTitleEh::IsCaptionStored() const { return (column_->assigned_ & TColumnEh::cvTitleCaption) != 0; }
bool TColumnTitleEh::IsColorStored() const { return (column_->assigned_ & TColumnEh::cvTitleColor) != 0; }
bool TColumnTitleEh::IsEndEllipsisStored() const {
  return (column_->assigned_ & TColumnEh::cvTitleEndEllipsis) != 0;
}
bool TColumnTitleEh::IsOrientationStored() const {
  return (column_->assigned_ & TColumnEh::cvTitleOrientation) != 0;
}
bool TColumnTitleEh::IsTitleButtonStored() const { return (column_->assigned_ & TColumnEh::cvTitleButton) != 0; }
bool TColumnTitleEh::IsToolTipsStored() const { return (column_->assigned_ & TColumnEh::cvTitleToolTips) != 0; }

// The image index has no assigned bit. Changed fires only when the value really changes.
void TColumnTitleEh::SetImageIndex(int Value) {
  if (image_index_ == Value) return;
  image_index_ = Value;
  Changed(false);
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh Value) {
  if (sort_marker_ == Value) return;
  sort_marker_ = Value;
  // While the column collection is between BeginUpdate and EndUpdate, only the marker is stored.
  // The sort index and the grid's marked list stay as they are, and no Changed is sent.
  TDBGridColumnsEh* cols = dynamic_cast<TDBGridColumnsEh*>(column_->Collection());
  if (cols != nullptr && cols->UpdateCount() > 0) return;
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && cols != nullptr) {
    TColumnsEhList* marked = g->SortMarkedColumns();
    // In single-marking mode, marking one column clears the other columns' marker and index
    // directly, without their setters, so they send no notifications. This column gets index 1 and
    // becomes the only entry of the marked list.
    if (!g->OptionsEh().Contains(dghMultiSortMarking)) {
      if (Value != smNoneEh) {
        for (int i = 0; i < cols->Count(); ++i) {
          TColumnEh* c = cols->Items(i);
          if (c == column_) continue;
          c->Title()->sort_marker_ = smNoneEh;
          c->Title()->sort_index_ = 0;
        }
        sort_index_ = 1;
        marked->Clear();
        marked->Add(column_);
      } else {
        sort_index_ = 0;
        marked->Clear();
      }
    } else if (Value != smNoneEh) {
      // In multi-marking mode, a newly marked column gets the next free index. E.g. with two
      // columns at 1 and 2 it gets 3 and moves to the end of the marked list. A column already
      // indexed, such as one flipped from down to up, keeps its index and its list position.
      if (sort_index_ == 0) {
        int n = 0;
        for (int i = 0; i < cols->Count(); ++i)
          if (cols->Items(i)->Title()->sort_index_ > 0) ++n;
        sort_index_ = n + 1;
        marked->Remove(column_);
        marked->Add(column_);
      }
    } else {
      // Unmarking in multi mode closes the gap. E.g. indices 1, 2, 3 with the second removed leave
      // the third at 2.
      for (int i = 0; i < cols->Count(); ++i) {
        TColumnTitleEh* t = cols->Items(i)->Title();
        if (t != this && t->sort_index_ > sort_index_) --t->sort_index_;
      }
      marked->Remove(column_);
      sort_index_ = 0;
    }
  }
  // Without a grid or a grid column collection, only the marker is stored before this
  // notification.
  Changed(false);
}

void TColumnTitleEh::SetSortIndex(int Value) {
  // A negative index is stored as 0.
  if (Value < 0) Value = 0;
  TDBGridColumnsEh* cols = dynamic_cast<TDBGridColumnsEh*>(column_->Collection());
  // Outside a grid, or during an update, the value is stored as given, with no swap and no
  // notification.
  if (cols == nullptr || cols->UpdateCount() > 0 || Grid() == nullptr) {
    sort_index_ = Value;
    return;
  }
  // An unmarked column, or an unchanged index, is left alone.
  if (sort_marker_ == smNoneEh || Value == sort_index_) return;
  TColumnsEhList* marked = Grid()->SortMarkedColumns();
  // The index is swapped with the column that holds Value, and the two columns trade places in the
  // marked list. E.g. A at 1 and B at 2: A.SetSortIndex(2) leaves B at 1 and A at 2. When no
  // column holds Value, nothing changes.
  for (int i = 0; i < cols->Count(); ++i) {
    TColumnTitleEh* t = cols->Items(i)->Title();
    if (t == this || t->sort_index_ != Value) continue;
    t->sort_index_ = sort_index_;
    const int a = marked->IndexOf(column_), b = marked->IndexOf(t->column_);
    if (a >= 0 && b >= 0) {
      marked->SetItems(a, t->column_);
      marked->SetItems(b, column_);
    }
    sort_index_ = Value;
    Changed(false);
    return;
  }
}

void TColumnTitleEh::ToggleSortMarker(bool Multi) {
  // Without Multi, every other column is unmarked first through its setter, so each of them sends
  // its own Changed.
  if (!Multi) {
    if (TDBGridColumnsEh* cols = dynamic_cast<TDBGridColumnsEh*>(column_->Collection()))
      for (int i = 0; i < cols->Count(); ++i)
        if (cols->Items(i) != column_) cols->Items(i)->Title()->SetSortMarker(smNoneEh);
  }
  // The cycle is none, down, up. After up, multi mode goes back to none, while single mode returns
  // to down, so a single click never clears the sort.
  switch (sort_marker_) {
    case smNoneEh: SetSortMarker(smDownEh); break;
    case smDownEh: SetSortMarker(smUpEh); break;
    case smUpEh: SetSortMarker(Multi ? smNoneEh : smDownEh); break;
  }
}

// 16 pixels cover the marker alone. The index digits are added only when two or more columns are
// sorted and a sort-index font exists.
int TColumnTitleEh::GetSortMarkerWidth() const {
  if (sort_marker_ == smNoneEh) return 0;
  int w = 16;
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && g->SortMarkedColumns()->Count() >= 2 && DBGridEhSortIndexFont() != nullptr) {
    // The digits are measured on a screen context with that font selected. The previous object is
    // selected back and the context released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(DBGridEhSortIndexFont()->Handle()));
    const String digits = IntToStr(sort_index_);
    TSize sz;
    GetTextExtentPoint32(dc, digits, static_cast<int>(digits.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    w += sz.cx;
    // When the total exceeds the column width minus 4, the 14 marker pixels are dropped, then the
    // digits and 2 more. E.g. width 20 (limit 16), digits 7: 23 becomes 9 and stays. Width 10
    // (limit 6): 23, then 9, then 0.
    if (w > column_->Width() - 4) w -= 14;
    if (w > column_->Width() - 4) w -= sz.cx + 2;
  }
  return w;
}

void TColumnTitleEh::RestoreDefaults() {
  // Only the title's assigned bits are cleared. Image index, hint and sorting are kept.
  column_->assigned_ &= ~TColumnEh::kTitleBits;
  caption_.clear();
  RefreshDefaultFont();
  Changed(false);
}

// Only the settings assigned in the source are copied, through the setters, so they become
// assigned here too.
void TColumnTitleEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnTitleEh*>(Source);
  if (src == nullptr) return TPersistent::Assign(Source);
  const uint32_t a = src->column_->assigned_;
  if (a & TColumnEh::cvTitleAlignment) SetAlignment(src->alignment_);
  if (a & TColumnEh::cvTitleColor) SetColor(src->color_);
  if (a & TColumnEh::cvTitleCaption) SetCaption(src->caption_);
  if (a & TColumnEh::cvTitleFont) SetFont(src->font_.get());
  if (a & TColumnEh::cvTitleEndEllipsis) SetEndEllipsis(src->end_ellipsis_);
  if (a & TColumnEh::cvTitleOrientation) SetOrientation(src->orientation_);
  if (a & TColumnEh::cvTitleButton) SetTitleButton(src->title_button_);
  if (a & TColumnEh::cvTitleToolTips) SetToolTips(src->tool_tips_);
  hint_ = src->hint_;
  image_index_ = src->image_index_;
  // The index is copied before the marker. In multi mode SetSortMarker renumbers only a column
  // whose index is 0, so a copied non-zero index survives.
  sort_index_ = src->sort_index_;
  SetSortMarker(src->sort_marker_);
}

// ---------------------------------------------------------------------------
// TColumnEh

TColumnEh::TColumnEh(TCollection* Collection) : TCollectionItem(Collection) {
  // Building the parts is bracketed in the grid's BeginLayout/EndLayout, so the grid lays out
  // once. layout_begun_ records whether EndLayout is owed, because Grid() is null when the
  // collection is not a grid's.
  if (TCustomDBGridEh* g = Grid()) {
    g->BeginLayout();
    layout_begun_ = true;
  }
  font_ = std::make_unique<TFont>();
  font_->SetOnChange({this, &TColumnEh::FontChanged});
  RefreshDefaultFont();
  title_.reset(CreateTitle());
  footer_.reset(CreateFooter());
  footers_.reset(CreateFooters());
  // The fitted width starts at the width the column has now, which is its default width because
  // nothing is assigned yet.
  fitted_width_ = Width();
  edit_buttons_.reset(CreateEditButtons());
  spec_row_ = std::make_unique<TSpecRowEh>(this);
  spec_row_->SetOnChanged({this, &TColumnEh::SpecRowChanged});
  drop_down_box_ = std::make_unique<TColumnDropDownBoxEh>(this);
  mru_list_ = std::make_unique<TMRUListEh>(this);
  st_filter_.reset(CreateSTFilter());
  image_link_ = std::make_unique<TChangeLink>();
  image_link_->SetOnChange({this, [](TObject*) {}});
  if (layout_begun_) {
    layout_begun_ = false;
    Grid()->EndLayout();
  }
}

void TColumnEh::AfterConstruction() { TCollectionItem::AfterConstruction(); }

void TColumnEh::BeforeDestruction() {
  // The grid is told before the base class runs, while the column is still in its collection.
  TCustomDBGridEh* g = Grid();
  if (g != nullptr) g->ColumnFreed(this);
  try {
    TCollectionItem::BeforeDestruction();
  } catch (...) {
    // Nothing can be raised out of a delete.
    if (g != nullptr) g->ColumnFreeFailed();
    else if (Application != nullptr) Application->HandleException(nullptr);
  }
}

TColumnEh::~TColumnEh() {
  // The column unregisters from its image list first, so the list does not notify a link that is
  // about to be freed.
  if (image_list_ != nullptr) image_list_->UnRegisterChanges(image_link_.get());
  title_.reset();
  footers_.reset();
  footer_.reset();
  edit_buttons_.reset();
  spec_row_.reset();
  drop_down_box_.reset();
  mru_list_.reset();
  key_list_.reset();
  pick_list_.reset();
  st_filter_.reset();
  // The drop-down grid is held by a raw pointer that this column owns, so it is deleted here.
  delete drop_down_grid_;
  drop_down_grid_ = nullptr;
}

TCustomDBGridEh* TColumnEh::Grid() const {
  TCollection* collection = Collection();
  if (collection == nullptr) return nullptr;
  // The grid's own list answers without a search of the class tree (every
  // cell of a paint or an import asks).
  if (typeid(*collection) == typeid(TDBGridColumnsEh)) return static_cast<TDBGridColumnsEh*>(collection)->Grid();
  auto* cols = dynamic_cast<TDBGridColumnsEh*>(collection);
  return cols != nullptr ? cols->Grid() : nullptr;
}

TGridDataLinkEh* TColumnEh::DataLink() const {
  TCustomDBGridEh* g = Grid();
  return g != nullptr ? g->DataLink() : nullptr;
}

String TColumnEh::GetDisplayName() const {
  return field_name_.empty() ? TCollectionItem::GetDisplayName() : field_name_;
}

template <class T>
void TColumnEh::SetAssigned(uint32_t Bit, T& Member, const T& Value, bool Report) {
  // The member is left unchanged only when it is already assigned and equal. A first assignment of
  // a value equal to the default still sets the bit and reports.
  if ((assigned_ & Bit) && Member == Value) return;
  Member = Value;
  assigned_ |= Bit;
  if (Report) Changed(false);
}

TEditButtonsEh* TColumnEh::CreateEditButtons() {
  auto* b = new TEditButtonsEh(this, CollectionItemFactory<TVisibleEditButtonEh>);
  // Any change to the edit buttons is reported as a change of the column.
  b->SetOnChanged({this, [this](TObject*) { Changed(false); }});
  return b;
}
TColumnFooterEh* TColumnEh::CreateFooter() { return TColumnFooterEh::CreateApart(this); }
TColumnFootersEh* TColumnEh::CreateFooters() { return new TColumnFootersEh(this); }
TSTColumnFilterEh* TColumnEh::CreateSTFilter() { return new TSTColumnFilterEh(this); }
TColumnTitleEh* TColumnEh::CreateTitle() { return new TColumnTitleEh(this); }

void TColumnEh::SpecRowChanged(TObject*) { Changed(false); }

// The title is refreshed too, because a title with no grid takes this column's font as its
// default.
void TColumnEh::FontChanged(TObject*) {
  if (font_refreshing_) return;
  assigned_ |= cvFont;
  if (title_) title_->RefreshDefaultFont();
  Changed(false);
}

TFont* TColumnEh::DefaultFont() const {
  // A column in a grid defaults to the grid's font; outside a grid its own font is the default, so
  // it never changes.
  if (TCustomDBGridEh* g = Grid()) return g->Font();
  return font_.get();
}

void TColumnEh::RefreshDefaultFont() const {
  if (assigned_ & cvFont) return;
  TFont* def = DefaultFont();
  if (def == font_.get() || font_->Equals(*def)) return;
  font_refreshing_ = true;
  font_->Assign(def);
  font_refreshing_ = false;
}

TFont* TColumnEh::Font() const {
  RefreshDefaultFont();
  return font_.get();
}

TField* TColumnEh::Field() const {
  // The field is bound lazily by name on first use and then cached. No lookup is made while the
  // dataset is inactive and still loading.
  if (field_ != nullptr || field_name_.empty()) return field_;
  TGridDataLinkEh* link = DataLink();
  if (link == nullptr) return nullptr;
  TDataSet* ds = link->DataSet();
  if (ds == nullptr) return nullptr;
  if (!ds->Active() && ds->IsLoading()) return nullptr;
  TField* f = ds->FindField(field_name_);
  if (f != nullptr) {
    field_ = f;
    // The name is rewritten with the field's own spelling. The grid asks to be told when the field
    // is freed, and the footer sums are prepared for the new field.
    const_cast<TColumnEh*>(this)->field_name_ = f->FieldName();
    f->FreeNotification(Grid());
    const_cast<TColumnEh*>(this)->EnsureSumValues();
  }
  return field_;
}

void TColumnEh::SetField(TField* Value) {
  if (field_ == Value) return;
  field_ = Value;
  if (Value != nullptr) {
    field_name_ = Value->FieldName();
    if (TCustomDBGridEh* g = Grid()) Value->FreeNotification(g);
  }
  // A default column follows its field. Clearing the field also clears the name, and every
  // assigned setting is dropped and the width refitted.
  if (IsDefaultColumn()) {
    if (Value == nullptr) field_name_.clear();
    RestoreDefaults();
    fitted_width_ = Width();
  }
  EnsureSumValues();
  Changed(false);
}

void TColumnEh::SetFieldName(const String& Value) {
  TField* f = nullptr;
  TCustomDBGridEh* g = Grid();
  // The field is looked up only when the grid has a dataset and is not loading. Otherwise the
  // column stays unbound and Field() binds it later by name.
  if (g != nullptr && g->DataLink()->DataSet() != nullptr && !g->IsLoading())
    f = g->DataLink()->DataSet()->FindField(Value);
  field_name_ = Value;
  // An unknown name unbinds the column, but the name itself is kept.
  if (f == nullptr) {
    field_ = nullptr;
    EnsureSumValues();
  } else {
    SetField(f);
  }
  fitted_width_ = Width();
  Changed(false);
}

void TColumnEh::EnsureSumValues() {
  if (footer_) footer_->EnsureSumValue();
  if (footers_)
    for (int i = 0; i < footers_->Count(); ++i) footers_->Items(i)->EnsureSumValue();
}

// An index past the footer list falls back to the single footer. E.g. with 2 footers, Index 3
// gives footer_.
TColumnFooterEh* TColumnEh::UsedFooter(int Index) const {
  return Index < footers_->Count() ? footers_->Items(Index) : footer_.get();
}

TAlignment TColumnEh::Alignment() const {
  if (assigned_ & cvAlignment) return alignment_;
  if (TField* f = Field()) return f->Alignment();
  return taLeftJustify;
}
void TColumnEh::SetAlignment(TAlignment Value) {
  // On a default column the alignment is written to the field, and only while the link is active.
  // The column itself stores nothing, so Alignment() keeps reading the field's value.
  if (IsDefaultColumn()) {
    TGridDataLinkEh* link = DataLink();
    if (link != nullptr && link->Active())
      if (TField* f = Field()) f->SetAlignment(Value);
    return;
  }
  SetAssigned(cvAlignment, alignment_, Value, true);
}

// Each getter yields the assigned value, then the grid's ColumnDefValues, then false. A value is
// streamed only when it is assigned and differs from the grid default. E.g. an assigned true with
// a default of true is not stored; with no grid, any assigned value is stored.
#define COLUMN_DEF_BOOL(Name, Bit, member, Report)                                           \
  bool TColumnEh::Name() const {                                                             \
    if (assigned_ & Bit) return member;                                                      \
    if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Name();                    \
    return false;                                                                            \
  }                                                                                          \
  void TColumnEh::Set##Name(bool Value) { SetAssigned(Bit, member, Value, Report); }        \
  bool TColumnEh::Is##Name##Stored() const {                                                 \
    if (!(assigned_ & Bit)) return false;                                                    \
    TCustomDBGridEh* g = Grid();                                                             \
    return g == nullptr || g->ColumnDefValues()->Name() != member;                           \
  }

// The last argument decides whether a change sends Changed. Only the edit button and ellipsis
// settings repaint here.
COLUMN_DEF_BOOL(AlwaysShowEditButton, cvAlwaysShowEditButton, always_show_edit_button_, true)
COLUMN_DEF_BOOL(AutoDropDown, cvAutoDropDown, auto_drop_down_, false)
COLUMN_DEF_BOOL(DblClickNextVal, cvDblClickNextVal, dbl_click_next_val_, false)
COLUMN_DEF_BOOL(DropDownShowTitles, cvDropDownShowTitles, drop_down_show_titles_, false)
COLUMN_DEF_BOOL(DropDownSizing, cvDropDownSizing, drop_down_sizing_, false)
COLUMN_DEF_BOOL(EndEllipsis, cvEndEllipsis, end_ellipsis_, true)
COLUMN_DEF_BOOL(ToolTips, cvToolTips, tool_tips_, false)
#undef COLUMN_DEF_BOOL

bool TColumnEh::HighlightRequired() const {
  if (assigned_ & cvHighlightRequired) return highlight_required_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->HighlightRequired();
  return false;
}
void TColumnEh::SetHighlightRequired(bool Value) {
  SetAssigned(cvHighlightRequired, highlight_required_, Value, true);
}
// Like the macro's tests, this stores only an assigned value that differs from the grid default.
bool TColumnEh::IsHighlightRequiredStored() const {
  if (!(assigned_ & cvHighlightRequired)) return false;
  TCustomDBGridEh* g = Grid();
  return g == nullptr || g->ColumnDefValues()->HighlightRequired() != highlight_required_;
}

TTextLayout TColumnEh::Layout() const {
  if (assigned_ & cvLayout) return layout_;
  if (TCustomDBGridEh* g = Grid()) return g->ColumnDefValues()->Layout();
  return tlTop;
}
void TColumnEh::SetLayout(TTextLayout Value) { SetAssigned(cvLayout, layout_, Value, true); }
bool TColumnEh::IsLayoutStored() const {
  if (!(assigned_ & cvLayout)) return false;
  TCustomDBGridEh* g = Grid();
  return g == nullptr || g->ColumnDefValues()->Layout() != layout_;
}

// Alignment is compared with the field's alignment, or with left justification when unbound, not
// with the grid default.
bool TColumnEh::IsAlignmentStored() const {
  if (!(assigned_ & cvAlignment)) return false;
  TField* f = Field();
  return alignment_ != (f != nullptr ? f->Alignment() : taLeftJustify);
}

// The fitted width is applied only while the grid auto-fits and is neither loading nor in design
// mode.
void TColumnEh::SetAutoFitColWidth(bool Value) {
  if (auto_fit_col_width_ == Value) return;
  auto_fit_col_width_ = Value;
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && g->AutoFitColWidths() && !g->IsLoading() && !g->IsDesigning()) SetWidth(fitted_width_);
}

void TColumnEh::SetButtonStyle(TColumnButtonStyleEh Value) {
  if (button_style_ == Value) return;
  button_style_ = Value;
  Changed(false);
}

// Without an assigned value, only a boolean field shows checkboxes.
bool TColumnEh::Checkboxes() const {
  if (assigned_ & cvCheckboxes) return checkboxes_;
  TField* f = Field();
  return f != nullptr && f->DataType() == ftBoolean;
}
void TColumnEh::SetCheckboxes(bool Value) { SetAssigned(cvCheckboxes, checkboxes_, Value, true); }

TColor TColumnEh::Color() const {
  if (assigned_ & cvColor) return color_;
  if (TCustomDBGridEh* g = Grid()) return g->Color();
  return clWindow;
}
void TColumnEh::SetColor(TColor Value) { SetAssigned(cvColor, color_, Value, true); }
// An assigned colour equal to the grid colour, or to clWindow without a grid, is not streamed.
bool TColumnEh::IsColorStored() const { return (assigned_ & cvColor) && color_ != (Grid() ? Grid()->Color() : clWindow); }

void TColumnEh::SetDisplayFormat(const String& Value) {
  if (display_format_ == Value) return;
  display_format_ = Value;
  Changed(false);
}

void TColumnEh::SetHideDuplicates(bool Value) {
  if (hide_duplicates_ == Value) return;
  hide_duplicates_ = Value;
  Changed(false);
}

void TColumnEh::SetImageList(TCustomImageList* Value) {
  // RelinkImageListEh reports whether the list really changed. Only then is Changed sent.
  if (RelinkImageListEh(image_list_, Value, image_link_.get(), Grid())) Changed(false);
}

TImeMode TColumnEh::ImeMode() const {
  if (assigned_ & cvImeMode) return ime_mode_;
  if (TCustomDBGridEh* g = Grid()) return g->ImeMode();
  return imDontCare;
}
void TColumnEh::SetImeMode(TImeMode Value) { SetAssigned(cvImeMode, ime_mode_, Value, true); }
bool TColumnEh::IsImeModeStored() const {
  return (assigned_ & cvImeMode) && ime_mode_ != (Grid() ? Grid()->ImeMode() : imDontCare);
}
TImeName TColumnEh::ImeName() const {
  if (assigned_ & cvImeName) return ime_name_;
  if (TCustomDBGridEh* g = Grid()) return g->ImeName();
  return TImeName();  // the screen's default input method
}
void TColumnEh::SetImeName(const TImeName& Value) { SetAssigned(cvImeName, ime_name_, Value, true); }
bool TColumnEh::IsImeNameStored() const {
  return (assigned_ & cvImeName) && ime_name_ != (Grid() ? Grid()->ImeName() : TImeName());
}

TStrings* TColumnEh::KeyList() const {
  // The lists are created on first read, so reading them allocates. GetColumnType and
  // GetDisplayText test key_list_ and pick_list_ directly to avoid that.
  if (!key_list_) key_list_ = std::make_unique<TStringList>();
  return key_list_.get();
}
TStrings* TColumnEh::PickList() const {
  if (!pick_list_) pick_list_ = std::make_unique<TStringList>();
  return pick_list_.get();
}

String TColumnEh::LookupDisplayFields() const {
  // Without an assigned value, this is the field's LookupResultField, or empty when unbound.
  if (assigned_ & cvLookupDisplayFields) return lookup_display_fields_;
  if (TField* f = Field()) return f->LookupResultField();
  return String();
}
void TColumnEh::SetLookupDisplayFields(const String& Value) {
  SetAssigned(cvLookupDisplayFields, lookup_display_fields_, Value, true);
}
bool TColumnEh::IsLookupDisplayFieldsStored() const {
  if (!(assigned_ & cvLookupDisplayFields)) return false;
  TField* f = Field();
  return lookup_display_fields_ != (f != nullptr ? f->LookupResultField() : String());
}

bool TColumnEh::Reading() const {
  // A column is reading while its collection is being loaded, either from LoadFromStream or while
  // the grid loads.
  auto* cols = dynamic_cast<TDBGridColumnsEh*>(Collection());
  return cols != nullptr && cols->Reading();
}

// A limit read from a stream is only stored: the width beside it was within
// the limits when it was written, and the default it is measured against is
// not known yet.
void TColumnEh::SetMaxWidth(int Value) {
  max_width_ = Value;
  // Outside a stream read, a positive limit narrows the current width at once. 0 means no limit.
  if (Value > 0 && !Reading() && Width() > Value) SetWidth(Value);
}
void TColumnEh::SetMinWidth(int Value) {
  min_width_ = Value;
  if (Value > 0 && !Reading() && Width() < Value) SetWidth(Value);
}

void TColumnEh::SetNotInKeyListIndex(int Value) {
  if (not_in_key_list_index_ == Value) return;
  not_in_key_list_index_ = Value;
  Changed(false);
}

void TColumnEh::SetPopupMenu(TPopupMenu* Value) {
  // The grid asks to be told when the menu is freed.
  popup_menu_ = Value;
  if (Value != nullptr)
    if (TCustomDBGridEh* g = Grid()) Value->FreeNotification(g);
}

bool TColumnEh::ReadOnly() const {
  // An assigned value wins even over a read-only grid. Otherwise the column is read-only when the
  // grid or the field is.
  if (assigned_ & cvReadOnly) return read_only_;
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && g->ReadOnly()) return true;
  if (TField* f = Field()) return f->ReadOnly();
  return false;
}
void TColumnEh::SetReadOnly(bool Value) {
  // On a default column the value is written through to the field while the link is active. Unlike
  // SetAlignment, it is also stored on the column.
  if (IsDefaultColumn()) {
    TGridDataLinkEh* link = DataLink();
    if (link != nullptr && link->Active())
      if (TField* f = Field()) f->SetReadOnly(Value);
  }
  SetAssigned(cvReadOnly, read_only_, Value, true);
}
bool TColumnEh::IsReadOnlyStored() const {
  if (!(assigned_ & cvReadOnly)) return false;
  TCustomDBGridEh* g = Grid();
  TField* f = Field();
  // The default compared against is the same grid-or-field rule the getter uses.
  const bool def = (g != nullptr && g->ReadOnly()) || (f != nullptr && f->ReadOnly());
  return read_only_ != def;
}

void TColumnEh::SetShowImageAndText(bool Value) {
  if (show_image_and_text_ == Value) return;
  show_image_and_text_ = Value;
  Changed(false);
}

void TColumnEh::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  Changed(true);
}

int TColumnEh::DefaultWidth() const {
  TCustomDBGridEh* g = Grid();
  // A column outside a grid is 64 pixels wide, and an unbound column takes the grid's default
  // column width.
  if (g == nullptr) return 64;
  TField* f = Field();
  if (f == nullptr) return g->DefaultColWidth();
  int zero = 1, overhang = 0, ave = 0;
  MeasureZero(Font(), zero, overhang, ave);
  // E.g. "0" 7 pixels wide, no overhang and a DisplayWidth of 10 give 7*10+0+4 = 74.
  return (zero - overhang) * f->DisplayWidth() + overhang + 4;
}

int TColumnEh::Width() const { return (assigned_ & cvWidth) ? width_ : DefaultWidth(); }

bool TColumnEh::IsWidthStored() const { return (assigned_ & cvWidth) && width_ != DefaultWidth(); }

void TColumnEh::SetWidth(int Value) {
  TCustomDBGridEh* g = Grid();
  if (IsDefaultColumn() && g != nullptr) {
    TField* f = Field();
    // On a default column, the width is turned back into the field's DisplayWidth. This inverts
    // DefaultWidth with half an average character added for rounding. E.g. Value 74, ave 6, zero
    // 7, overhang 0: (3+74-0-3)/7 = 10.
    if (g->HandleAllocated() && f != nullptr && g->ColumnWidthWriteBack() && Value > 0) {
      int zero = 1, overhang = 0, ave = 0;
      MeasureZero(Font(), zero, overhang, ave);
      f->SetDisplayWidth((ave / 2 + Value - overhang - 3) / zero);
    }
    // When the layout comes from the dataset and no width is assigned, the width lives only in the
    // field, and the column stores nothing and sends no change.
    if (g->LayoutFromDataSet() && !(assigned_ & cvWidth)) return;
  }
  // Only an assigned width is written: one read back stays assigned.
  if ((!(assigned_ & cvWidth) && !Reading() && Value == DefaultWidth()) || Value == -1) {
    Changed(false);
    return;
  }
  // The maximum is applied first and then the minimum, so the minimum wins when the two conflict.
  // E.g. min 50, max 40, Value 45 ends at 50.
  if (max_width_ > 0 && Value > max_width_) Value = max_width_;
  if (min_width_ > 0 && Value < min_width_) Value = min_width_;
  width_ = Value;
  assigned_ |= cvWidth;
  Changed(false);
}

bool TColumnEh::WordWrap() const {
  if (assigned_ & cvWordWrap) return word_wrap_;
  if (Grid() == nullptr) return false;
  TField* f = Field();
  if (f == nullptr) return false;
  const TFieldType t = f->DataType();
  // Without an assigned value, text and memo fields wrap by default, but only in a grid.
  return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftWideString;
}
void TColumnEh::SetWordWrap(bool Value) { SetAssigned(cvWordWrap, word_wrap_, Value, true); }
bool TColumnEh::IsWordWrapStored() const {
  if (!(assigned_ & cvWordWrap)) return false;
  // The assigned bit is cleared for a moment to read the default, then restored, so the value is
  // compared with what the getter would give.
  const uint32_t saved = assigned_;
  const_cast<TColumnEh*>(this)->assigned_ &= ~cvWordWrap;
  const bool def = WordWrap();
  const_cast<TColumnEh*>(this)->assigned_ = saved;
  return word_wrap_ != def;
}

TColumnCellKindEh TColumnEh::GetColumnType() const {
  // The first rule that matches decides the kind. E.g. a column with both lists filled and an
  // image list that shows no text is cckKeyImageList, because the image test comes before
  // cckKeyPickList.
  if (Checkboxes()) return cckCheckBoxes;
  TField* f = Field();
  if (f != nullptr && f->FieldKind() == fkLookup) return cckLookup;
  const bool pick = pick_list_ && pick_list_->Count() > 0;
  const bool keys = key_list_ && key_list_->Count() > 0;
  if (pick && !keys) return cckPickList;
  if (image_list_ != nullptr && !show_image_and_text_) return cckKeyImageList;
  if (pick && keys) return cckKeyPickList;
  return cckPlain;
}

String FormatFieldNumberEh(TField* Field, const String& Format) {
  // BCD values are formatted from BCD, and integers through Int64-to-BCD. That keeps large 64-bit
  // and decimal values exact instead of passing them through a double.
  if (dynamic_cast<TBCDField*>(Field) != nullptr || Field->DataType() == ftBCD || Field->DataType() == ftFMTBcd)
    return FormatBcd(Format, Field->AsBCD());
  switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return FormatBcd(Format, Int64ToBcd(Field->AsLargeInt()));
    default:
      return FormatFloat(Format, Field->AsFloat());
  }
}

String TColumnEh::GetDisplayText() const {
  TField* f = Field();
  if (f != nullptr && key_list_ && key_list_->Count() > 0) {
    // Key i shows pick i. E.g. keys {"M","F"} and picks {"Male","Female"} show "Female" for "F".
    const int i = key_list_->IndexOf(FieldKeyText(f));
    const int picks = pick_list_ ? pick_list_->Count() : 0;
    if (i >= 0 && i < picks) return pick_list_->Strings(i);
    // A key that is not listed shows the NotInKeyListIndex pick when that index is valid. A found
    // key with no pick at its position shows empty text.
    if (i < 0 && not_in_key_list_index_ >= 0 && not_in_key_list_index_ < picks)
      return pick_list_->Strings(not_in_key_list_index_);
    return String();
  }
  if (f == nullptr) return String();
  TCustomDBGridEh* g = Grid();
  // With DrawMemoText set, a memo shows its contents rather than its display text.
  if (g != nullptr && g->DrawMemoText() && f->DataType() == ftMemo) return f->AsString();
  if (f->FieldKind() == fkLookup && spec_row_->Visible()) {
    TDataSet* ds = f->DataSet();
    const Variant key = ds != nullptr ? ds->FieldValues(f->KeyFields()) : Variant();
    // A lookup whose key values equal the special row's Value shows the special row's text.
    if (VarEqualsEh(key, spec_row_->Value())) return spec_row_->GetCellText(0);
    // A key the lookup dataset lacks, as the cell's editor has it (a null
    // result of a key it holds is that row's own).
    if (spec_row_->ShowIfNotInKeyList() && f->IsNull() &&
        (g == nullptr || !g->IsLookupKeyInList(const_cast<TColumnEh*>(this))))
      return spec_row_->GetCellText(0);
  }
  // The column's DisplayFormat applies only to numbers and dates. Any other type, or an empty
  // format, falls back to the field's own display text.
  if (display_format_.empty()) return f->DisplayText();
  if (f->IsNull()) return String();
  if (dynamic_cast<TNumericField*>(f) != nullptr || f->DataType() == ftBCD || f->DataType() == ftFMTBcd)
    return FormatFieldNumberEh(f, display_format_);
  if (f->DataType() == ftDateTime || f->DataType() == ftDate || f->DataType() == ftTime ||
      f->DataType() == ftTimeStamp)
    return FormatDateTime(display_format_, f->AsDateTime());
  return f->DisplayText();
}

String TColumnEh::FieldEditText() const {
  TField* f = Field();
  if (f == nullptr) return String();
  auto* dt = dynamic_cast<TDateTimeField*>(f);
  // The column's format is used for editing only for a non-null date-time field with no OnGetText
  // handler whose format reads back. Otherwise the field's Text is used.
  if (dt == nullptr || f->IsNull() || f->OnGetText() || !dt->ReadsBack(display_format_)) return f->Text();
  return FormatDateTime(display_format_, f->AsDateTime());
}

void TColumnEh::SetFieldText(TField* Field, const String& Text, bool AsString) {
  auto* dt = dynamic_cast<TDateTimeField*>(Field);
  // A date-time field is parsed here unless it has an OnSetText handler and AsString is false. The
  // column's display format is used only for the column's own field.
  if (dt != nullptr && (AsString || !Field->OnSetText())) {
    const bool own = Field == this->Field();
    // The text the editor opened with changes nothing (what it leaves out stays).
    if (own && !Field->IsNull() && Text == FieldEditText()) return;
    // Empty text clears the field.
    if (Text.empty()) Field->Clear();
    else dt->SetAsDateTime(dt->TextToDateTime(Text, own ? display_format_ : String()));
  } else if (AsString) {
    // AsString bypasses the field's OnSetText, while SetText goes through it.
    Field->SetAsString(Text);
  } else {
    Field->SetText(Text);
  }
}

int TColumnEh::GetKeyIndex() const {
  TField* f = Field();
  if (f == nullptr) return not_in_key_list_index_;
  int i;
  // The index comes from the key list, else the pick list, else an integer field's own value. Any
  // other case, or no match, falls back to NotInKeyListIndex. E.g. an integer 3 gives 3, and 5e9
  // gives that fallback.
  if (key_list_ && key_list_->Count() > 0) i = key_list_->IndexOf(FieldKeyText(f));
  else if (pick_list_ && pick_list_->Count() > 0) i = pick_list_->IndexOf(FieldKeyText(f));
  else if (IsIntegerKind(f->DataType()) && !f->IsNull()) {
    // A 64-bit value beyond the integer range is no index.
    const Int64 v = f->AsLargeInt();
    i = v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : -1;
  } else {
    i = -1;
  }
  return i == -1 ? not_in_key_list_index_ : i;
}

TCheckBoxState TColumnEh::GetCheckboxState() const {
  TField* f = Field();
  if (f == nullptr) return cbUnchecked;
  // A null value always shows grayed.
  if (f->IsNull()) return cbGrayed;
  if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
  const String text = FieldKeyText(f);
  if (key_list_ && key_list_->Count() > 0) {
    for (const String& v : SplitValues(key_list_->Strings(0)))
      if (v == text) return cbChecked;
    if (key_list_->Count() > 1)
      for (const String& v : SplitValues(key_list_->Strings(1)))
        if (v == text) return cbUnchecked;
  }
  return cbGrayed;
}

void TColumnEh::SetCheckboxState(TCheckBoxState Value) {
  TField* f = Field();
  if (f == nullptr) return;
  // Grayed writes a null, and a boolean field takes the boolean itself.
  if (Value == cbGrayed) return UpdateData(String(), Null(), false);
  if (f->DataType() == ftBoolean) return UpdateData(String(), Variant(Value == cbChecked), false);
  const int line = Value == cbChecked ? 0 : 1;
  String text;
  // The first value of the matching line is written. When the key list lacks that line, empty text
  // is written.
  if (key_list_ && key_list_->Count() > line) text = SplitValues(key_list_->Strings(line)).front();
  UpdateData(text, Variant(text), true);
}

void TColumnEh::UpdateData(const String& Text, const Variant& Value, bool UseText) {
  String text = Text;
  Variant value = Value;
  bool use_text = UseText, handled = false;
  // The handler can rewrite the text, the value and the mode, or set handled to take over the
  // write entirely.
  if (on_update_data_) on_update_data_(this, text, value, use_text, handled);
  TField* f = Field();
  if (!handled && f != nullptr) {
    TCustomDBGridEh* g = Grid();
    if (use_text) {
      // With DrawMemoText, a memo takes the text as a plain string, bypassing the date and
      // OnSetText handling.
      if (f->DataType() == ftMemo && g != nullptr && g->DrawMemoText()) f->SetAsString(text);
      else SetFieldText(f, text);
    } else if (f->FieldKind() == fkLookup && !f->KeyFields().empty()) {
      // A lookup is written through its key fields in its own dataset.
      DataSetSetFieldValues(f->DataSet(), f->KeyFields(), value);
    } else {
      f->SetValue(value);
    }
  }
  // The in-place editor decides on automatic adding (a later unit).
}

bool TColumnEh::FieldCanModify() const {
  TField* f = Field();
  if (f == nullptr) return false;
  if (f->FieldKind() == fkLookup) {
    // A lookup can change only when all of its key fields can.
    if (f->KeyFields().empty() || f->DataSet() == nullptr) return false;
    std::vector<TField*> keys;
    f->DataSet()->GetFieldList(keys, f->KeyFields());
    return FieldsCanModify(keys);
  }
  return f->CanModify();
}

bool TColumnEh::CanModify(bool TryEdit) {
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && (g->ReadOnly() || !g->DataLink()->Active() || g->DataLink()->ReadOnly())) return false;
  if (ReadOnly() || !FieldCanModify()) return false;
  // With TryEdit the dataset is put into edit, and the result tells whether it got there.
  if (g == nullptr || !TryEdit) return true;
  g->DataLink()->Edit();
  return g->DataLink()->Editing();
}

void TColumnEh::SetNextFieldValue(double Step) {
  // A zero step does nothing.
  if (Step == 0) return;
  // A lookup steps through its list the way the drop-down and typed text
  // search it: the list dataset is neither posted nor left moved.
  if (LookupStepRefusedEh(this) || !CanModify(true)) return;
  const TColumnCellKindEh kind = GetColumnType();
  const bool forward = Step > 0;
  TField* f = Field();
  switch (kind) {
    case cckCheckBoxes:
      // Grayed and unchecked both become checked, and checked becomes unchecked.
      SetCheckboxState(GetCheckboxState() == cbChecked ? cbUnchecked : cbChecked);
      return;
    case cckLookup: {
      TDataSet* lds = GetLookupDataSet();
      TDataSet* ds = f->DataSet();
      const Variant key = ds->FieldValues(f->KeyFields());
      Variant next;
      const bool visited = VisitQuietlyEh(lds, [&] {
        // A null or missing key starts from the first row going forward, or the last going back.
        // Moving past either end wraps around, so stepping forward from the last row gives the
        // first.
        const bool found = !VarIsNull(key) && lds->Locate(f->LookupKeyFields(), key, TLocateOptions());
        if (!found) {
          forward ? lds->First() : lds->Last();
        } else if (forward) {
          lds->Next();
          if (lds->Eof()) lds->First();
        } else {
          lds->Prior();
          if (lds->Bof()) lds->Last();
        }
        next = lds->FieldValues(f->LookupKeyFields());
      });
      // The key is written only when the list dataset could be visited.
      if (visited) DataSetSetFieldValues(ds, f->KeyFields(), next);
      return;
    }
    case cckPickList:
    case cckKeyPickList: {
      const bool keyed = kind == cckKeyPickList;
      TStrings* list = keyed ? KeyList() : PickList();
      const int n = list->Count();
      if (n == 0) return;
      int i = list->IndexOf(FieldKeyText(f));
      if (i < 0) i = forward ? n - 1 : 0;  // not in the list: to the first (last) item
      // E.g. with 3 items, forward from item 2 wraps to 0, and back from item 0 goes to 2.
      i = forward ? (i + 1) % n : (i + n - 1) % n;
      const String text = list->Strings(i);
      UpdateData(text, Variant(text), true);
      return;
    }
    default:
      break;
  }
  // Only numeric fields are stepped. Any other type is left unchanged.
  if (f == nullptr || !IsNumericKind(f->DataType())) return;
  UpdateData(String(), SteppedValue(f, Step), false);
}

bool LookupStepRefusedEh(TColumnEh* Column) {
  // Only a lookup column whose list dataset cannot be visited quietly is refused. Every other kind
  // of column passes.
  return Column->GetColumnType() == cckLookup && !QuietlyVisitableEh(Column->GetLookupDataSet());
}

TDataSet* TColumnEh::GetLookupDataSet() const {
  // The drop-down box's list source wins over the field's own lookup dataset.
  if (TDataSource* src = drop_down_box_->ListSource())
    if (src->DataSet() != nullptr) return src->DataSet();
  TField* f = Field();
  return f != nullptr ? f->LookupDataSet() : nullptr;
}

void TColumnEh::RestoreDefaults() {
  if (title_) title_->RestoreDefaults();
  // Every assigned bit, the title's among them, is cleared. Pick and key lists are dropped, and
  // the button style goes back to auto.
  assigned_ = 0;
  RefreshDefaultFont();
  pick_list_.reset();
  button_style_ = cbsAuto;
  Changed(false);
  key_list_.reset();
}

void TColumnEh::GetColCellParams(bool EditMode, TColCellParamsEh* Params) {
  Params->Alignment = Alignment();
  Params->Background = Color();
  Params->Font->Assign(Font());
  Params->ReadOnly = ReadOnly();
  Params->ImageIndex = GetKeyIndex();
  Params->CheckboxState = GetCheckboxState();
  // The text is filled only outside edit mode. The handler runs last and can override any
  // parameter.
  if (!EditMode) Params->Text = GetDisplayText();
  if (on_get_cell_params_) on_get_cell_params_(this, EditMode, Params);
}

void TColumnEh::SetIndex(int Value) {
  TCustomDBGridEh* g = Grid();
  if (g != nullptr && IsDefaultColumn() && g->DataLink()->Active()) {
    // On a default column, the field also moves to the index of the field now at the target
    // position, so the dataset's field order follows the column order.
    TField* to = g->DataLink()->Fields(Value);
    if (TField* f = Field(); f != nullptr && to != nullptr) f->SetIndex(to->Index());
  }
  TCollectionItem::SetIndex(Value);
}

void TColumnEh::ListSourceChanged(TDataSource* Source) {
  if (Source != nullptr)
    if (TCustomDBGridEh* g = Grid()) Source->FreeNotification(g);
}

TCustomDBGridEh* TColumnEh::GetLookupGrid() {
  if (drop_down_grid_ == nullptr && g_drop_down_factory.Create != nullptr)
    drop_down_grid_ = g_drop_down_factory.Create(this);
  return drop_down_grid_;
}

TDBLookupGridEhOptions TColumnEh::GetOptions() {
  TCustomDBGridEh* g = GetLookupGrid();
  // Without a lookup grid or an options getter, the options are just column lines.
  return g != nullptr && g_drop_down_factory.GetOptions ? g_drop_down_factory.GetOptions(g)
                                                        : TDBLookupGridEhOptions{dlgColLinesEh};
}

void TColumnEh::SetOptions(TDBLookupGridEhOptions Value) {
  TCustomDBGridEh* g = GetLookupGrid();
  if (g != nullptr && g_drop_down_factory.SetOptions) g_drop_down_factory.SetOptions(g, Value);
}

void TColumnEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnEh*>(Source);
  if (src == nullptr) return TCollectionItem::Assign(Source);
  // The copy runs inside the collection's BeginUpdate/EndUpdate, so the grid is updated once.
  if (Collection() != nullptr) Collection()->BeginUpdate();
  // Defaults are restored first, so any setting the source left unassigned goes back to default
  // here too.
  RestoreDefaults();
  SetFieldName(src->field_name_);
  const uint32_t a = src->assigned_;
  if (a & cvColor) SetColor(src->color_);
  // An assigned width stays assigned, whatever this column's default is
  // (its field may not be bound yet), within the source's limits.
  min_width_ = src->min_width_;
  max_width_ = src->max_width_;
  if (a & cvWidth) {
    width_ = src->width_;
    assigned_ |= cvWidth;
    Changed(false);
  }
  if (a & cvFont) SetFont(src->font_.get());
  if (a & cvImeMode) SetImeMode(src->ime_mode_);
  if (a & cvImeName) SetImeName(src->ime_name_);
  if (a & cvAlignment) SetAssigned(cvAlignment, alignment_, src->alignment_, true);
  if (a & cvReadOnly) SetAssigned(cvReadOnly, read_only_, src->read_only_, true);
  if (a & cvWordWrap) SetWordWrap(src->word_wrap_);
  if (a & cvLookupDisplayFields) SetLookupDisplayFields(src->lookup_display_fields_);
  if (a & cvCheckboxes) SetCheckboxes(src->checkboxes_);
  if (a & cvLayout) SetLayout(src->layout_);
  if (a & cvHighlightRequired) SetHighlightRequired(src->highlight_required_);
  title_->Assign(src->title_.get());
  drop_down_rows_ = src->drop_down_rows_;
  SetButtonStyle(src->button_style_);
  if (src->IsPickListStored()) PickList()->Assign(src->pick_list_.get());
  popup_menu_ = src->popup_menu_;
  fitted_width_ = src->fitted_width_;
  auto_fit_col_width_ = src->auto_fit_col_width_;
  if (a & cvEndEllipsis) SetEndEllipsis(src->end_ellipsis_);
  drop_down_width_ = src->drop_down_width_;
  if (a & cvAutoDropDown) SetAutoDropDown(src->auto_drop_down_);
  if (a & cvAlwaysShowEditButton) SetAlwaysShowEditButton(src->always_show_edit_button_);
  footer_->Assign(src->footer_.get());
  if (src->IsKeyListStored()) KeyList()->Assign(src->key_list_.get());
  increment_ = src->increment_;
  if (a & cvToolTips) SetToolTips(src->tool_tips_);
  footers_->Assign(src->footers_.get());
  tag_ = src->tag_;
  // Visibility, image list and events are copied whether assigned or not.
  SetVisible(src->visible_);
  SetImageList(src->image_list_);
  not_in_key_list_index_ = src->not_in_key_list_index_;
  min_width_ = src->min_width_;
  max_width_ = src->max_width_;
  if (a & cvDblClickNextVal) SetDblClickNextVal(src->dbl_click_next_val_);
  if (a & cvDropDownSizing) SetDropDownSizing(src->drop_down_sizing_);
  if (a & cvDropDownShowTitles) SetDropDownShowTitles(src->drop_down_show_titles_);
  display_format_ = src->display_format_;
  edit_mask_ = src->edit_mask_;
  hide_duplicates_ = src->hide_duplicates_;
  show_image_and_text_ = src->show_image_and_text_;
  on_get_cell_params_ = src->on_get_cell_params_;
  on_check_draw_required_ = src->on_check_draw_required_;
  on_edit_button_click_ = src->on_edit_button_click_;
  on_edit_button_down_ = src->on_edit_button_down_;
  on_not_in_list_ = src->on_not_in_list_;
  on_update_data_ = src->on_update_data_;
  edit_buttons_->Assign(src->edit_buttons_.get());
  drop_down_box_->Assign(src->drop_down_box_.get());
  mru_list_->Assign(src->mru_list_.get());
  // The special row is copied so that its colour stays unwritten when the source never wrote it.
  AssignSpecRow(spec_row_.get(), src->spec_row_.get());
  st_filter_->Assign(src->st_filter_.get());
  if (Collection() != nullptr) Collection()->EndUpdate();
}

// ---------------------------------------------------------------------------
// TDBGridColumnsEh

TDBGridColumnsEh::TDBGridColumnsEh(TCustomDBGridEh* Grid, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), grid_(Grid) {}

// The grid is the collection's persistence owner.
TPersistent* TDBGridColumnsEh::GetOwner() { return grid_; }

void TDBGridColumnsEh::Notify(TCollectionItem* /*Item*/, TCollectionNotification Action) {
  // Only additions notify the grid. Other changes reach it through Update.
  if (Action == cnAdded && grid_ != nullptr) grid_->NotifyColumnsChange(nullptr);
}

TColumnEh* TDBGridColumnsEh::AddDefault() {
  TColumnEh* c = Add();
  // A column added this way is not stored, so a collection of such columns counts as default.
  c->SetStored(false);
  return c;
}

TDBGridColumnsState TDBGridColumnsEh::State() const {
  // The state is read from the first column's stored flag alone. An empty collection is csDefault.
  return Count() > 0 && Items(0)->stored_ ? csCustomized : csDefault;
}

void TDBGridColumnsEh::SetState(TDBGridColumnsState Value) {
  if (Value == State()) return;
  if (Value == csDefault) {
    if (grid_ != nullptr) grid_->BeginLayout();
    // Returning to default removes every column.
    Clear();
    if (grid_ != nullptr) grid_->EndLayout();
    return;
  }
  if (grid_ != nullptr) grid_->BeginLayout();
  // An empty collection over an active dataset is rebuilt from the fields first, so there are
  // columns to mark as stored.
  if (Count() == 0 && grid_ != nullptr && grid_->DataLink()->Active()) grid_->RebuildColumns();
  for (int i = 0; i < Count(); ++i) Items(i)->SetStored(true);
  if (grid_ != nullptr) grid_->EndLayout();
}

void TDBGridColumnsEh::Update(TCollectionItem* Item) {
  if (grid_ == nullptr || grid_->IsLoading() || grid_->IsDestroying()) return;
  if (Item != nullptr) {
    auto* col = static_cast<TColumnEh*>(Item);
    // The grid column is the collection index shifted by the indicator column. One past the grid's
    // columns needs a full layout.
    const int raw = grid_->IndicatorOffset() + col->Index();
    if (raw >= grid_->ColCount()) {
      grid_->LayoutChanged();
    } else {
      grid_->InvalidateCol(raw);
      // Without auto-fit, or in design mode, the grid's width follows the column. A hidden column
      // gets -1 with column lines, else 0. An unchanged width still relays out a multi-title grid.
      if (!grid_->AutoFitColWidths() || grid_->IsDesigning()) {
        if (grid_->ColWidths(raw) == col->Width()) {
          if (grid_->UseMultiTitle()) grid_->LayoutChanged();
        } else if (col->Visible()) {
          grid_->SetColWidths(raw, col->Width());
        } else {
          grid_->SetColWidths(raw, grid_->Options().Contains(dgColLines) ? -1 : 0);
        }
      } else if (grid_->ColWidths(raw) != -1) {
        // With auto-fit, the fitted width is rescaled by the ratio of the new width to the grid's
        // current one. The next column absorbs the difference, never going below 0. E.g. fitted
        // 100, grid 80, new width 120 gives 150; a neighbour at 60 becomes 10.
        const int old = col->fitted_width_;
        const int gw = grid_->ColWidths(raw);
        if (gw != 0) col->fitted_width_ = MulDiv(old, col->Width(), gw);
        if (raw < grid_->ColCount() - 1 && col->Index() + 1 < Count()) {
          TColumnEh* next = Items(col->Index() + 1);
          next->fitted_width_ = std::max(0, next->fitted_width_ + old - col->fitted_width_);
        }
        grid_->LayoutChanged();
      }
    }
  } else {
    grid_->LayoutChanged();
  }
  // Every update ends by refreshing the visible and sort-marked column lists and moving off a
  // hidden column. The editor is invalidated only outside a layout.
  grid_->RefreshVisibleColumns();
  grid_->RebuildSortMarkedColumns();
  grid_->LeaveHiddenColumn();
  if (!grid_->InLayout()) grid_->InvalidateEditor();
}

// The flag covers LoadFromStream. A grid that is loading counts as reading too.
bool TDBGridColumnsEh::Reading() const { return reading_ || (grid_ != nullptr && grid_->IsLoading()); }

void TDBGridColumnsEh::SaveToStream(TStream* Stream) {
  // The columns are written as the text form of a wrapper component. Only the settings their
  // streaming tests keep are written.
  auto wrapper = std::make_unique<TColumnsWrapper>(nullptr);
  wrapper->SetName("ColumnsWrapper");
  wrapper->SetColumns(this);
  const String text = WriteComponentToText(wrapper.get());
  Stream->WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TDBGridColumnsEh::LoadFromStream(TStream* Stream) {
  String text;
  char buf[4096];
  // The rest of the stream is read in 4096-byte chunks until a read returns nothing.
  for (;;) {
    const Int64 n = Stream->Read(buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  auto wrapper = std::make_unique<TColumnsWrapper>(nullptr);
  // The text is read into a separate collection with no grid, so Update does nothing during the
  // read. reading_ keeps width limits from clamping the widths beside them. The result is then
  // assigned in one step.
  auto columns = std::make_unique<TDBGridColumnsEh>(nullptr, ItemClass());
  wrapper->SetColumns(columns.get());
  columns->reading_ = true;
  ReadComponentFromText(wrapper.get(), text);
  columns->reading_ = false;
  Assign(columns.get());
}

bool TDBGridColumnsEh::Equals(TDBGridColumnsEh* Other) {
  // Two collections are equal when their streamed text matches byte for byte. Settings that are
  // not streamed do not count.
  if (Other == nullptr || Other->Count() != Count()) return false;
  TMemoryStream mine, theirs;
  SaveToStream(&mine);
  Other->SaveToStream(&theirs);
  return mine.Size() == theirs.Size() &&
         std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) == 0;
}

// ---------------------------------------------------------------------------
// TColumnDropDownBoxEh

TColumnDropDownBoxEh::TColumnDropDownBoxEh(TPersistent* Owner)
    : owner_(Owner), spec_row_(std::make_unique<TSpecRowEh>(this)) {}

TColumnDropDownBoxEh::~TColumnDropDownBoxEh() = default;

IColumnDropDownBoxOwnerEh* TColumnDropDownBoxEh::OwnerIntf() const {
  // The owner's drop-down features are reached only through this interface. An owner without it
  // gives defaults and ignores writes.
  return dynamic_cast<IColumnDropDownBoxOwnerEh*>(owner_);
}

TColumnDefValuesEh* TColumnDropDownBoxEh::ColumnDefValues() const {
  IColumnDropDownBoxOwnerEh* o = OwnerIntf();
  // GetLookupGrid builds the drop-down grid on demand, so merely reading these settings can create
  // it.
  TCustomDBGridEh* g = o != nullptr ? o->GetLookupGrid() : nullptr;
  return g != nullptr ? g->ColumnDefValues() : nullptr;
}
void TColumnDropDownBoxEh::SetColumnDefValues(TColumnDefValuesEh* Value) {
  if (TColumnDefValuesEh* d = ColumnDefValues()) d->Assign(Value);
}
TDBGridColumnsEh* TColumnDropDownBoxEh::Columns() const {
  IColumnDropDownBoxOwnerEh* o = OwnerIntf();
  TCustomDBGridEh* g = o != nullptr ? o->GetLookupGrid() : nullptr;
  return g != nullptr ? g->Columns() : nullptr;
}
void TColumnDropDownBoxEh::SetColumns(TDBGridColumnsEh* Value) {
  if (TDBGridColumnsEh* c = Columns()) c->Assign(Value);
}
bool TColumnDropDownBoxEh::IsDropDownGridStored() const {
  // This test does not create the grid. It looks only at a grid already built.
  auto* column = dynamic_cast<TColumnEh*>(owner_);
  return OwnerIntf() != nullptr && column != nullptr && column->DropDownGrid() != nullptr;
}
bool TColumnDropDownBoxEh::IsColumnsStored() const {
  return IsDropDownGridStored() && dynamic_cast<TColumnEh*>(owner_)->DropDownGrid()->Columns()->State() == csCustomized;
}
TDBLookupGridEhOptions TColumnDropDownBoxEh::Options() const {
  IColumnDropDownBoxOwnerEh* o = OwnerIntf();
  return o != nullptr ? o->GetOptions() : TDBLookupGridEhOptions();
}
void TColumnDropDownBoxEh::SetOptions(TDBLookupGridEhOptions Value) {
  if (IColumnDropDownBoxOwnerEh* o = OwnerIntf()) o->SetOptions(Value);
}

void TColumnDropDownBoxEh::SetListSource(TDataSource* Value) {
  if (list_source_ == Value) return;
  list_source_ = Value;
  // The owner is told, so the grid asks to be notified when the source is freed.
  if (IColumnDropDownBoxOwnerEh* o = OwnerIntf()) o->ListSourceChanged(Value);
}

void TColumnDropDownBoxEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnDropDownBoxEh*>(Source);
  if (src == nullptr) return TPersistent::Assign(Source);
  AutoDrop = src->AutoDrop;
  Sizable = src->Sizable;
  ShowTitles = src->ShowTitles;
  Flag2 = src->Flag2;
  auto_fit_col_widths_ = src->auto_fit_col_widths_;
  TColumnEh* src_col = dynamic_cast<TColumnEh*>(src->owner_);
  // Grid-dependent settings are copied only when the source already has a drop-down grid. Writing
  // them creates this owner's grid as well.
  const bool src_has_grid = src_col != nullptr && src_col->DropDownGrid() != nullptr;
  if (src_has_grid) SetColumnDefValues(src->ColumnDefValues());
  if (src_has_grid && src->Columns()->State() == csCustomized) {
    SetColumns(src->Columns());
  } else if (TColumnEh* own = dynamic_cast<TColumnEh*>(owner_); own != nullptr && own->DropDownGrid() != nullptr) {
    own->DropDownGrid()->Columns()->Clear();
  }
  if (src_has_grid) SetOptions(src->Options());
  Rows = src->Rows;
  Width = src->Width;
  use_multi_title_ = src->use_multi_title_;
  SetListSource(src->list_source_);
  AssignSpecRow(spec_row_.get(), src->spec_row_.get());
}
