/*
 * Exports a grid's records to plain text, CSV, RTF or a binary VCLDBIF stream, and reads text or
 * VCLDBIF back into the grid's dataset; clipboard copy, cut, paste and delete are built on top of
 * these. TDBGridEhExport::ExportToStream picks the records and columns from the selection, then
 * calls the virtual WritePrefix, WriteTitle, WriteRecord, WriteFooter and WriteSuffix in that
 * order, and each format overrides the writers it needs. TDBGridEhImport::ImportFromStream picks
 * columns and records the same way and calls ReadPrefix, ReadRecord per record and ReadSuffix; the
 * formats read ahead and signal the end through the shared eof flag. Both walk the dataset inside
 * a TRecordGuard, which keeps controls disabled and returns to the starting record.
 */
#include "grid/datagrid/DBGridEhImpExp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "grid/datagrid/DBGridEh_Internal.h"
#include "grid/toolkit/GridLibVCL.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Dialogs.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnitInit.h"
#include "platform/gui/GDI.h"
#include "platform/rtl/SysUtils.h"

// Read by the CSV exporter's constructor, so a change affects only exporters created after it.
char DBGridEhImpExpCsvSeparator = ';';

namespace {

// Disables the dataset's controls and, when asked to, returns to the record
// current at the start. Finish ends the operation: the return posts a record
// left in edit or insert state, and a refused post reaches the caller. When
// the operation fails instead, the return is tried quietly; with KeepEdited
// a record the failure left in edit or insert state stays so.
class TRecordGuard {
 public:
  // With Return false no bookmark is taken, so neither Finish nor the destructor moves the
  // dataset.
  TRecordGuard(TDataSet* DataSet, bool Return, bool KeepEdited = false) : ds_(DataSet), keep_edited_(KeepEdited) {
    if (Return) bookmark_ = ds_->GetBookmark();
    ds_->DisableControls();
  }
  // Runs only on success; finished_ is set first so the destructor does not try the return a
  // second time.
  void Finish() {
    finished_ = true;
    if (!bookmark_.empty() && ds_->BookmarkValid(bookmark_)) ds_->GotoBookmark(bookmark_);
  }
  // Declared noexcept(false) because EnableControlsFromGuard may raise; uncaught_, taken at
  // construction, is passed to it so it can tell an ordinary end from unwinding.
  ~TRecordGuard() noexcept(false) {
    // Computed before any move: when the failure left a record in edit or insert state and
    // KeepEdited was asked for, the dataset stays where it is, so that record is not carried away
    // by the return.
    const bool keep = keep_edited_ && ds_->State() != dsBrowse;
    try {
      if (!finished_ && !bookmark_.empty() && !keep && ds_->BookmarkValid(bookmark_)) ds_->GotoBookmark(bookmark_);
    } catch (...) {
      // The failure that ends the operation is the one reported.
    }
    EnableControlsFromGuard(ds_, uncaught_);
  }
  TRecordGuard(const TRecordGuard&) = delete;
  TRecordGuard& operator=(const TRecordGuard&) = delete;

 private:
  TDataSet* ds_;
  bool keep_edited_;
  bool finished_ = false;
  TBookmark bookmark_;
  // Initialised when the guard is built, which is the moment the operation starts.
  int uncaught_ = std::uncaught_exceptions();
};

}  // namespace

// ---------------------------------------------------------------------------
// TDBGridEhExport

TDBGridEhExport::TDBGridEhExport()
    : cell_params_(std::make_unique<TColCellParamsEh>()), exp_cols_(std::make_unique<TColumnsEhList>()) {}

TDBGridEhExport::~TDBGridEhExport() = default;

// Writes the string's bytes as they are, with no terminator; an empty string writes nothing.
void TDBGridEhExport::Put(const String& Text) {
  if (!Text.empty()) stream_->WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
}

void TDBGridEhExport::PutBytes(const void* Data, size_t Count) {
  if (Count > 0) stream_->WriteBuffer(Data, static_cast<Int64>(Count));
}

// fmCreate makes or truncates the file; the stream is closed at the end of the scope, also when
// the export raises.
void TDBGridEhExport::ExportToFile(const String& FileName, bool IsExportAll) {
  TFileStream file(FileName, fmCreate);
  ExportToStream(&file, IsExportAll);
}

// stream_ is set before the early returns, so a later Put from this exporter would go to AStream;
// when there is no selection or no active dataset nothing at all is written, not even the prefix
// or suffix.
void TDBGridEhExport::ExportToStream(TStream* AStream, bool IsExportAll) {
  stream_ = AStream;
  TDBGridEhSelection* selection = grid_->Selection();
  // IsExportAll overrides the selection: the walk below then goes over every record.
  const TDBGridEhSelectionType kind = IsExportAll ? gstAll : selection->SelectionType();
  if (kind == gstNon) return;
  TDataSet* ds = grid_->DataLink()->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  {
    TRecordGuard guard(ds, true);
    selection->GetColumns(exp_cols_.get(), kind == gstAll);
    // One exact accumulator per footer row and exported column, e.g. 2 footer rows and 3 columns
    // give 2 x 3 sums, all starting at zero; a negative footer count is clamped to no rows.
    footer_values_.assign(static_cast<size_t>(std::max(0, grid_->FooterRowCount())),
                          std::vector<TExactSum>(static_cast<size_t>(exp_cols_->Count())));
    footer_texts_.assign(footer_values_.size(), std::vector<String>(static_cast<size_t>(exp_cols_->Count())));
    // The grid's own footer texts are taken once, before the walk moves the dataset; WriteFooter
    // uses them for footers that are neither sums nor counts.
    for (size_t r = 0; r < footer_texts_.size(); ++r)
      for (int i = 0; i < exp_cols_->Count(); ++i)
        footer_texts_[r][static_cast<size_t>(i)] = grid_->GetFooterValue(static_cast<int>(r), exp_cols_->Items(i));
    // Titles go out only when the grid shows them; records, then footers, follow, so the footer
    // sums are complete when WriteFooter reads them.
    WritePrefix();
    if (grid_->Options().Contains(dgTitles)) WriteTitle(exp_cols_.get());
    auto row = [&] {
      WriteRecord(exp_cols_.get());
      CalcFooterValues();
    };
    // Bookmarks that no longer lead to a record are skipped.
    if (kind == gstRecordBookmarks) {
      TBookmarkListEh* rows = selection->Rows();
      for (int i = 0; i < rows->Count(); ++i)
        if (DataSetGotoBookmark(ds, rows->Items(i))) row();
    } else if (kind == gstRectangle) {
      // From the top row until the bottom row or the end of the dataset.
      const TBookmark bottom = selection->Rect()->BottomRow();
      // If the top row cannot be reached nothing is written; otherwise the bottom row is written
      // before the loop stops, so both ends are included.
      const bool reached = DataSetGotoBookmark(ds, selection->Rect()->TopRow());
      while (reached && !ds->Eof()) {
        row();
        if (DataSetCompareBookmarks(ds, ds->GetBookmark(), bottom) == 0) break;
        ds->Next();
      }
    } else {
      // Column selections and gstAll both export every record from the first one.
      ds->First();
      while (!ds->Eof()) {
        row();
        ds->Next();
      }
    }
    for (int r = 0; r < grid_->FooterRowCount(); ++r) WriteFooter(exp_cols_.get(), r);
    // Only a walk that ends without an exception returns to the start record through Finish.
    guard.Finish();
  }
  // Written after the guard's scope ends, that is after the return to the start record and the
  // re-enabling of controls.
  WriteSuffix();
}

// Each column's parameters start again from the column's own values; the grid's event may then
// change font, background and state, and the column's event sees and may change the whole
// parameter set before the cell is written.
void TDBGridEhExport::WriteRecord(TColumnsEhList* Columns) {
  TColCellParamsEh* p = cell_params_.get();
  for (int i = 0; i < Columns->Count(); ++i) {
    TColumnEh* c = Columns->Items(i);
    p->Font->Assign(c->Font());
    p->Background = c->Color();
    p->Alignment = c->Alignment();
    p->ImageIndex = c->GetKeyIndex();
    p->Text = c->GetDisplayText();
    p->CheckboxState = c->GetCheckboxState();
    p->ReadOnly = c->ReadOnly();
    // The state is reset per cell, so no draw state from one cell reaches the next.
    p->State = TGridDrawState();
    if (grid_->OnGetCellParams()) grid_->OnGetCellParams()(grid_, c, p->Font.get(), p->Background, p->State);
    if (c->OnGetCellParams()) c->OnGetCellParams()(c, false, p);
    WriteDataCell(c, p);
  }
}

// One line per footer row; a single TFont is reused, reassigned from each footer before use.
void TDBGridEhExport::WriteFooter(TColumnsEhList* Columns, int FooterNo) {
  TFont font;
  for (int i = 0; i < Columns->Count(); ++i) {
    TColumnEh* c = Columns->Items(i);
    TColumnFooterEh* f = c->UsedFooter(FooterNo);
    font.Assign(f->Font());
    TColor background = f->Color();
    TAlignment alignment = f->Alignment();
    // Sum and count footers show the export's own totals, which cover only the exported records;
    // other footer types show the grid's text taken before the walk.
    String text = (f->ValueType() == fvtSum || f->ValueType() == fvtCount)
                      ? FooterValueText(FooterNo, i)
                      : footer_texts_[static_cast<size_t>(FooterNo)][static_cast<size_t>(i)];
    // The grid's event may change font, background, alignment and text before the cell is written.
    if (grid_->OnGetFooterParams())
      grid_->OnGetFooterParams()(grid_, i, FooterNo, c, &font, background, alignment, TGridDrawState(), text);
    WriteFooterCell(i, FooterNo, c, &font, background, alignment, text);
  }
}

// A footer without its own field name totals the column's field; nullptr when there is no dataset
// or no such field.
TField* TDBGridEhExport::FooterField(TColumnEh* Column, TColumnFooterEh* Footer) const {
  TDataSet* ds = grid_->DataLink()->DataSet();
  if (ds == nullptr) return nullptr;
  return ds->FindField(Footer->FieldName().empty() ? Column->FieldName() : Footer->FieldName());
}

// The exported record's part of the footer line: a deleted record left in
// view counts no more, as in the grid's footers.
void TDBGridEhExport::CalcFooterValues() {
  // Called once per exported record, while the dataset is still on it.
  TDataSet* ds = grid_->DataLink()->DataSet();
  if (ds != nullptr && ds->UpdateStatus() == usDeleted) return;
  for (int r = 0; r < static_cast<int>(footer_values_.size()); ++r)
    for (int i = 0; i < exp_cols_->Count(); ++i) {
      TColumnEh* c = exp_cols_->Items(i);
      TColumnFooterEh* f = c->UsedFooter(r);
      TField* field = FooterField(c, f);
      // A footer with no field is left out of both sums and counts.
      if (field == nullptr) continue;
      TExactSum& acc = footer_values_[static_cast<size_t>(r)][static_cast<size_t>(i)];
      if (f->ValueType() == fvtSum) {
        // Null values add nothing to a sum.
        if (!field->IsNull()) acc.Add(field->Value());
      } else if (f->ValueType() == fvtCount) {
        // A count adds one for each counted record, whether its field is null or not.
        acc += TExactSum::Of(Currency::FromInt(1));
      }
    }
}

// Turns an accumulator into text: SFooterOverflowEh when the total does not fit a Currency,
// otherwise the grid's own footer formatting.
String TDBGridEhExport::FooterValueText(int Row, int Col) {
  TColumnEh* c = exp_cols_->Items(Col);
  TColumnFooterEh* f = c->UsedFooter(Row);
  const TExactSum& exact = footer_values_[static_cast<size_t>(Row)][static_cast<size_t>(Col)];
  if (!exact.Fits()) return SFooterOverflowEh;
  // The grid's own footer text of the exported rows' aggregate.
  TField* field = f->ValueType() == fvtCount ? nullptr : FooterField(c, f);
  // A sum whose field cannot be found gives an empty text.
  if (f->ValueType() != fvtCount && field == nullptr) return String();
  return FooterNumberTextEh(f, field, exact.AsCurrency());
}

// ---------------------------------------------------------------------------
// Text and CSV

void TDBGridEhExportAsText::ExportToStream(TStream* AStream, bool IsExportAll) {
  // Reset per export so the first line starts without a line break.
  first_rec_ = true;
  TDBGridEhExport::ExportToStream(AStream, IsExportAll);
}

// Starts a line: CR LF goes between lines, never after the last, e.g. a title and two records give
// "T\r\nA\r\nB".
void TDBGridEhExportAsText::CheckFirstRec() {
  if (first_rec_)
    first_rec_ = false;
  else
    Put("\r\n");
  // Every line starts again with no separator before its first cell.
  first_cell_ = true;
}

// Puts the separator before each cell except the first of its line.
void TDBGridEhExportAsText::CheckFirstCell() {
  if (first_cell_)
    first_cell_ = false;
  else
    Put(String(1, separator_));
}

// Captions go through CellText, so CSV quotes them like data.
void TDBGridEhExportAsText::WriteTitle(TColumnsEhList* Columns) {
  CheckFirstRec();
  for (int i = 0; i < Columns->Count(); ++i) {
    CheckFirstCell();
    Put(CellText(Columns->Items(i)->Title()->Caption()));
  }
}

void TDBGridEhExportAsText::WriteRecord(TColumnsEhList* Columns) {
  CheckFirstRec();
  TDBGridEhExport::WriteRecord(Columns);
}

// The text after both cell events, not the field's raw value.
void TDBGridEhExportAsText::WriteDataCell(TColumnEh* /*Column*/, TColCellParamsEh* Params) {
  CheckFirstCell();
  Put(CellText(Params->Text));
}

void TDBGridEhExportAsText::WriteFooter(TColumnsEhList* Columns, int FooterNo) {
  CheckFirstRec();
  TDBGridEhExport::WriteFooter(Columns, FooterNo);
}

void TDBGridEhExportAsText::WriteFooterCell(int, int, TColumnEh*, TFont*, TColor, TAlignment, const String& Text) {
  CheckFirstCell();
  Put(CellText(Text));
}

// The separator is fixed for this exporter's lifetime, taken from DBGridEhImpExpCsvSeparator at
// construction.
TDBGridEhExportAsCSV::TDBGridEhExportAsCSV() { separator_ = DBGridEhImpExpCsvSeparator; }

// Every cell is quoted, an empty one as "", and each quote inside is doubled, e.g. a"b becomes
// "a""b".
String TDBGridEhExportAsCSV::CellText(const String& Text) {
  String s = "\"";
  for (char ch : Text) {
    if (ch == '"') s += '"';
    s += ch;
  }
  s += '"';
  return s;
}

// ---------------------------------------------------------------------------
// RTF

String RtfEscapeText(const String& Text) {
  String out;
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const size_t n = Text.size();
  auto unit = [&out](uint32_t u) { out += "\\u" + IntToStr(static_cast<int>(static_cast<int16_t>(u))) + "?"; };
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b == '\r' || b == '\n') {  // CR LF, CR or LF: one line break
      out += "\\line ";
      // CR LF counts as one break; a lone CR or LF is one break too.
      i += b == '\r' && i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      if (b == '\\' || b == '{' || b == '}') out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Lead bytes 0xF0 to 0xF7 give four bytes, other bytes from 0xE0 three, from 0xC0 two, and
    // lower bytes zero, which marks them as stray.
    int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    uint32_t cp = len == 4 ? b & 0x07u : len == 3 ? b & 0x0Fu : b & 0x1Fu;
    // A sequence cut off by the end of the text is treated as stray.
    bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + static_cast<size_t>(k)] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + static_cast<size_t>(k)] & 0x3Fu);
    }
    // Only the lead byte is consumed, so decoding resumes at the next byte and each bad byte
    // yields one replacement.
    if (!ok || cp > 0x10FFFF) {  // a stray byte: the replacement character
      unit(0xFFFD);
      ++i;
      continue;
    }
    // Characters above the 16-bit range go as a surrogate pair, e.g. U+1F600 gives 0xF600 after
    // the subtraction, so 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += static_cast<size_t>(len);
  }
  return out;
}

TDBGridEhExportAsRTF::TDBGridEhExportAsRTF()
    : color_table_(std::make_unique<TStringList>()), font_table_(std::make_unique<TStringList>()) {}

TDBGridEhExportAsRTF::~TDBGridEhExportAsRTF() = default;

// The key is red, green and blue, each right-aligned in three characters, e.g. pure red becomes
// "255  0  0"; equal colours share one entry, and the index is the colour's number in \colortbl.
int TDBGridEhExportAsRTF::ColorIndex(TColor Color) {
  const int32_t rgb = ColorToRGB(Color);
  char key[16];
  // A width of three holds every byte value, so the key is always nine characters, which the
  // header parsing relies on.
  std::snprintf(key, sizeof key, "%3d%3d%3d", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  int i = color_table_->IndexOf(key);
  return i >= 0 ? i : color_table_->Add(key);
}

// Fonts are numbered by first use; the index is the \f number in \fonttbl.
int TDBGridEhExportAsRTF::FontIndex(const String& Name) {
  int i = font_table_->IndexOf(Name);
  return i >= 0 ? i : font_table_->Add(Name);
}

// The tables are rebuilt per export, and black is placed first because the cell borders refer to
// colour 0.
void TDBGridEhExportAsRTF::ExportToStream(TStream* AStream, bool IsExportAll) {
  color_table_->Clear();
  font_table_->Clear();
  ColorIndex(clBlack);
  ColorIndex(clWhite);
  ColorIndex(clBtnFace);
  // The body is written to memory first: the colour and font tables are complete only after every
  // cell has been written, yet they must precede the body.
  TMemoryStream body;
  TDBGridEhExport::ExportToStream(&body, IsExportAll);
  // Opens the document group that WriteSuffix closes at the end of the body.
  String head = "{\\rtf0\\ansi\r\n{\\colortbl";
  for (int i = 0; i < color_table_->Count(); ++i) {
    const String& key = color_table_->Strings(i);
    // Splits the nine-character key back into three numbers, trimming the padding.
    head += "\\red" + IntToStr(StrToInt(Trim(key.substr(0, 3)))) + "\\green" +
            IntToStr(StrToInt(Trim(key.substr(3, 3)))) + "\\blue" + IntToStr(StrToInt(Trim(key.substr(6, 3)))) + ";";
  }
  head += "}\r\n{\\fonttbl";
  for (int i = 0; i < font_table_->Count(); ++i) head += "\\f" + IntToStr(i) + "\\fnil " + font_table_->Strings(i) + ";";
  head += "}\r\n";
  AStream->WriteBuffer(head.data(), static_cast<Int64>(head.size()));
  body.SetPosition(0);
  // An empty body, from an export that wrote nothing, copies nothing after the header.
  if (body.Size() > 0) AStream->CopyFrom(&body, body.Size());
}

void TDBGridEhExportAsRTF::WriteSuffix() { Put("}"); }

// Cells must hold an entry for each exported column, because the loop runs over ExpCols, not over
// Cells.
void TDBGridEhExportAsRTF::WriteRowStart(const std::vector<TCellDef>& Cells) {
  Put("\\trowd\\trgaph40\r\n");
  // Screen pixels per inch, at least 1 so the division below never divides by zero.
  const int ppi = std::max(1, GetDeviceCaps(DBGridEh()->Canvas()->Handle(), LOGPIXELSX));
  int right = 0;
  for (int i = 0; i < ExpCols()->Count(); ++i) {
    const TCellDef& cell = Cells[static_cast<size_t>(i)];
    // Borders are thin single lines in colour 0, which the table setup makes black.
    const std::pair<unsigned, const char*> borders[] = {
        {bdLeft, "\\clbrdrl"}, {bdTop, "\\clbrdrt"}, {bdBottom, "\\clbrdrb"}, {bdRight, "\\clbrdrr"}};
    for (const auto& [bit, name] : borders)
      if ((cell.Borders & bit) != 0) Put(String(name) + "\\brdrs\\brdrcf0\r\n");
    // \cellx is the cell's right edge in twips counted from the row's left edge, e.g. at 96 pixels
    // per inch two columns of 64 pixels end at 960 and 1920.
    right += static_cast<int>(static_cast<double>(ExpCols()->Items(i)->Width()) / ppi * 1440);
    Put("\\clshdng10000\\clcfpat" + IntToStr(ColorIndex(cell.Background)) + "\\cellx" + IntToStr(right) + "\r\n");
  }
  // Opens the row group that the "\pard\intbl\row}" after the cells closes.
  Put("{\\trrh0\r\n");
}

// A flat grid gets 12 twips of space before and after each paragraph, others 24.
void TDBGridEhExportAsRTF::WriteCell(TFont* AFont, TColor Background, TAlignment Alignment, const String& Text) {
  const char* spacing = DBGridEh()->Flat() ? "12" : "24";
  String s = "\\pard\\intbl{";
  s += Alignment == taRightJustify ? "\\qr" : Alignment == taCenter ? "\\qc" : "\\ql";
  s += String("\\sb") + spacing + "\\sa" + spacing;
  // \fs counts half points, so a 10 point font gives \fs20.
  s += "\\fs" + IntToStr(AFont->Size() * 2);
  const TFontStyles st = AFont->Style();
  if (st.Contains(fsBold)) s += "\\b";
  if (st.Contains(fsItalic)) s += "\\i";
  if (st.Contains(fsStrikeOut)) s += "\\strike";
  if (st.Contains(fsUnderline)) s += "\\ul";
  s += "\\f" + IntToStr(FontIndex(AFont->Name())) + "\\cf" + IntToStr(ColorIndex(AFont->Color())) + "\\cb" +
       IntToStr(ColorIndex(Background)) + " ";
  s += RtfEscapeText(Text) + "\\cell}\r\n";
  Put(s);
}

// Single-level titles use the title colour as the cell shading and draw no borders.
void TDBGridEhExportAsRTF::WriteTitle(TColumnsEhList* Columns) {
  if (DBGridEh()->UseMultiTitle()) return WriteMultiTitle(Columns);
  std::vector<TCellDef> cells;
  for (int i = 0; i < Columns->Count(); ++i) cells.push_back({Columns->Items(i)->Title()->Color()});
  WriteRowStart(cells);
  for (int i = 0; i < Columns->Count(); ++i) {
    TColumnTitleEh* t = Columns->Items(i)->Title();
    WriteCell(t->Font(), t->Color(), t->Alignment(), t->Caption());
  }
  Put("\\pard\\intbl\\row}\r\n");
}

// One RTF row per caption level; borders are drawn only on the outer edges of each node's area, so
// the cells of a spanning caption look joined.
void TDBGridEhExportAsRTF::WriteMultiTitle(TColumnsEhList* Columns) {
  std::vector<String> captions;
  for (int i = 0; i < Columns->Count(); ++i) captions.push_back(Columns->Items(i)->Title()->Caption());
  const TTitleExpArr arr = BuildTitleExpArr(captions);
  const int levels = static_cast<int>(arr.size());
  for (int level = 0; level < levels; ++level) {
    const bool leaf_row = level == levels - 1;
    std::vector<TCellDef> cells;
    for (int i = 0; i < Columns->Count(); ++i) {
      const TTitleExpCell& c = arr[static_cast<size_t>(level)][static_cast<size_t>(i)];
      unsigned b = 0;
      if (c.Left == i) b |= bdLeft;
      if (c.Right == i) b |= bdRight;
      if (c.Top == level) b |= bdTop;
      if (c.Bottom == level) b |= bdBottom;
      // Upper levels take the grid's fixed colour; only the last level uses each title's own
      // colour.
      cells.push_back({leaf_row ? Columns->Items(i)->Title()->Color() : DBGridEh()->FixedColor(), b});
    }
    WriteRowStart(cells);
    for (int i = 0; i < Columns->Count(); ++i) {
      const TTitleExpCell& c = arr[static_cast<size_t>(level)][static_cast<size_t>(i)];
      TColumnTitleEh* t = Columns->Items(i)->Title();
      // A node's text goes in the first column of its area, on its bottom level.
      const String text = c.Left == i && c.Bottom == level ? c.Text : String();
      if (leaf_row)
        WriteCell(t->Font(), t->Color(), t->Alignment(), text);
      else
        WriteCell(t->Font(), DBGridEh()->FixedColor(), taCenter, text);
    }
    Put("\\pard\\intbl\\row}\r\n");
  }
}

// Splits each caption at '|', e.g. "Sales|Q1", "Sales|Q2" and "Name" give two levels: level 0 has
// Sales over columns 0 and 1 and Name in column 2, stretched down to level 1; level 1 has Q1 and
// Q2. An empty caption list gives one level with no cells.
TTitleExpArr BuildTitleExpArr(const std::vector<String>& Captions) {
  std::vector<std::vector<String>> parts;
  size_t levels = 1;
  for (const String& caption : Captions) {
    std::vector<String> p;
    size_t from = 0;
    for (size_t bar; (bar = caption.find('|', from)) != String::npos; from = bar + 1)
      p.push_back(caption.substr(from, bar - from));
    p.push_back(caption.substr(from));
    levels = std::max(levels, p.size());
    parts.push_back(std::move(p));
  }
  const int cols = static_cast<int>(Captions.size());
  const int lv = static_cast<int>(levels);
  TTitleExpArr arr(levels, std::vector<TTitleExpCell>(Captions.size()));
  // Whether column i sits under the same upper node as column i-1 at a level.
  auto joined = [&](int i, int level) {
    if (i == 0) return false;
    const auto& a = parts[static_cast<size_t>(i - 1)];
    const auto& b = parts[static_cast<size_t>(i)];
    if (static_cast<int>(a.size()) - 1 <= level || static_cast<int>(b.size()) - 1 <= level) return false;
    for (int k = 0; k <= level; ++k)
      if (a[static_cast<size_t>(k)] != b[static_cast<size_t>(k)]) return false;
    return true;
  };
  // Numbers each node as it is created, top level first, left to right.
  int node = 0;
  for (int level = 0; level < lv; ++level)
    for (int i = 0; i < cols;) {
      const auto& p = parts[static_cast<size_t>(i)];
      const int leaf_top = static_cast<int>(p.size()) - 1;
      // A column whose caption has fewer parts gets its last part at its own top level, spanning
      // down to the last level; at lower levels it is only passed.
      if (level >= leaf_top) {  // the column's own leaf, stretched down
        if (level == leaf_top) {
          ++node;
          for (int l = leaf_top; l < lv; ++l)
            arr[static_cast<size_t>(l)][static_cast<size_t>(i)] = {p.back(), node, i, i, leaf_top, lv - 1};
        }
        ++i;
        continue;
      }
      // Extends the node rightwards over every joined neighbour, then continues after it.
      int j = i;
      while (j + 1 < cols && joined(j + 1, level)) ++j;
      ++node;
      for (int k = i; k <= j; ++k)
        arr[static_cast<size_t>(level)][static_cast<size_t>(k)] = {p[static_cast<size_t>(level)], node, i, j, level,
                                                                   level};
      i = j + 1;
    }
  return arr;
}

// The grid's event is run here once per column only to learn the background for the row's shading;
// the base WriteRecord then runs it again for the cell itself, and a column's own event does not
// affect the shading.
void TDBGridEhExportAsRTF::WriteRecord(TColumnsEhList* Columns) {
  // The row's shading needs each cell's background after the grid's event.
  std::vector<TCellDef> backgrounds;
  TFont font;
  for (int i = 0; i < Columns->Count(); ++i) {
    TColumnEh* c = Columns->Items(i);
    TColor bg = c->Color();
    font.Assign(c->Font());
    if (DBGridEh()->OnGetCellParams()) DBGridEh()->OnGetCellParams()(DBGridEh(), c, &font, bg, TGridDrawState());
    backgrounds.push_back({bg});
  }
  WriteRowStart(backgrounds);
  TDBGridEhExport::WriteRecord(Columns);
  Put("\\pard\\intbl\\row}\r\n");
}

// Writes the parameters as the cell events left them.
void TDBGridEhExportAsRTF::WriteDataCell(TColumnEh* /*Column*/, TColCellParamsEh* Params) {
  WriteCell(Params->Font.get(), Params->Background, Params->Alignment, Params->Text);
}

// The grid's footer event is called here with an empty text only to get each background; the base
// WriteFooter calls it again with the real text.
void TDBGridEhExportAsRTF::WriteFooter(TColumnsEhList* Columns, int FooterNo) {
  std::vector<TCellDef> backgrounds;
  TFont font;
  for (int i = 0; i < Columns->Count(); ++i) {
    TColumnEh* c = Columns->Items(i);
    TColumnFooterEh* f = c->UsedFooter(FooterNo);
    TColor bg = f->Color();
    TAlignment al = f->Alignment();
    String text;
    font.Assign(f->Font());
    if (DBGridEh()->OnGetFooterParams())
      DBGridEh()->OnGetFooterParams()(DBGridEh(), i, FooterNo, c, &font, bg, al, TGridDrawState(), text);
    backgrounds.push_back({bg});
  }
  WriteRowStart(backgrounds);
  TDBGridEhExport::WriteFooter(Columns, FooterNo);
  Put("\\pard\\intbl\\row}\r\n");
}

void TDBGridEhExportAsRTF::WriteFooterCell(int, int, TColumnEh*, TFont* AFont, TColor Background,
                                           TAlignment Alignment, const String& Text) {
  WriteCell(AFont, Background, Alignment, Text);
}

// ---------------------------------------------------------------------------
// VCLDBIF

namespace {

// Little-endian whatever the host, e.g. 258 becomes 02 01 00 00.
void PutInt32(TStream* S, int32_t V) {
  Byte b[4] = {static_cast<Byte>(V), static_cast<Byte>(V >> 8), static_cast<Byte>(V >> 16),
               static_cast<Byte>(V >> 24)};
  S->WriteBuffer(b, 4);
}

void PutByte(TStream* S, Byte V) { S->WriteBuffer(&V, 1); }

}  // namespace

// Header: "VCLDBIF" (seven bytes), a version byte, the column count as four bytes, which makes the
// twelve bytes the import reads first, then per column a visible flag and an empty name, that is
// only its zero terminator.
void TDBGridEhExportAsVCLDBIF::WritePrefix() {
  Put("VCLDBIF");
  PutByte(Stream(), 1);
  PutInt32(Stream(), ExpCols()->Count());
  for (int i = 0; i < ExpCols()->Count(); ++i) {
    PutByte(Stream(), ExpCols()->Items(i)->Visible() ? 1 : 0);
    PutByte(Stream(), 0);
  }
}

// Tag 0 marks the end of the records.
void TDBGridEhExportAsVCLDBIF::WriteSuffix() { PutByte(Stream(), 0); }

namespace {

// The digits a decimal field's value needs: those of its integer part
// (from the first non-zero one) and the field's scale.
int DecimalDigits(TField* Field) {
  // Counts digits of the integer part from the first non-zero one, skipping signs and spaces, then
  // adds the field's Size as its scale, e.g. "-00123.45" with Size 2 gives 3 + 2 = 5.
  int n = 0;
  bool leading = true;
  for (const char ch : Field->AsString()) {
    if (ch < '0' || ch > '9') {
      if (ch == '-' || ch == '+' || ch == ' ') continue;
      break;  // the decimal separator
    }
    if (leading && ch == '0') continue;
    leading = false;
    ++n;
  }
  return n + Field->Size();
}

}  // namespace

// Writes one tagged value: 1 for no value, 2 for Null, 3 for a 32-bit integer, 4 for a
// little-endian double, 5 for text and 6 for bytes, the last two with a 32-bit length first.
void TDBGridEhExportAsVCLDBIF::WriteDataCell(TColumnEh* Column, TColCellParamsEh* /*Params*/) {
  TField* f = Column->Field();
  // A lookup column writes the value of its key field, so the import can assign that key again.
  if (f != nullptr && f->Lookup() && f->DataSet() != nullptr) f = f->DataSet()->FindField(f->KeyFields());
  if (f == nullptr) return PutByte(Stream(), 1);
  switch (f->DataType()) {
    case ftUnknown: case ftCursor: case ftADT: case ftArray: case ftReference: case ftDataSet: case ftVariant:
    case ftInterface: case ftIDispatch:
      return PutByte(Stream(), 1);
    default: break;
  }
  // Types with no value of their own were written as tag 1 above, before this Null check.
  if (f->IsNull()) return PutByte(Stream(), 2);
  switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
      PutByte(Stream(), 3);
      PutInt32(Stream(), f->AsInteger());
      return;
    case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
    case ftFMTBcd: {
      // A decimal of more significant digits than a double holds goes as
      // its exact text (a string value, which the import assigns as text).
      if ((f->DataType() == ftBCD || f->DataType() == ftFMTBcd) && DecimalDigits(f) > 15) {
        const String s = f->AsString();
        PutByte(Stream(), 5);
        PutInt32(Stream(), static_cast<int32_t>(s.size()));
        Put(s);
        return;
      }
      PutByte(Stream(), 4);
      const double d = f->AsFloat();
      uint64_t bits;
      // The double's bit pattern is copied out, then written low byte first, so the byte order
      // does not depend on the host.
      std::memcpy(&bits, &d, 8);
      Byte b[8];
      for (int k = 0; k < 8; ++k) b[k] = static_cast<Byte>(bits >> (8 * k));
      PutBytes(b, 8);
      return;
    }
    case ftString: case ftBoolean: case ftMemo: case ftFixedChar: case ftLargeint: case ftOraClob: case ftGuid:
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftWideString: case ftOraBlob: {
      // Large integers go as text, since tag 3 holds only 32 bits.
      const bool text = f->DataType() == ftString || f->DataType() == ftBoolean || f->DataType() == ftMemo ||
                        f->DataType() == ftFixedChar || f->DataType() == ftLargeint ||
                        f->DataType() == ftOraClob || f->DataType() == ftGuid;
      PutByte(Stream(), text ? 5 : 6);
      const String s = f->AsString();
      PutInt32(Stream(), static_cast<int32_t>(s.size()));
      Put(s);
      return;
    }
    default:
      return PutByte(Stream(), 1);
  }
}

// ---------------------------------------------------------------------------

void DBGridEhExportToStream(TDBGridEhExportClass ExportClass, TCustomDBGridEh* Grid, TStream* Stream,
                            bool IsExportAll) {
  // The exporter exists only for this call.
  std::unique_ptr<TDBGridEhExport> exporter = ExportClass();
  exporter->SetDBGridEh(Grid);
  exporter->ExportToStream(Stream, IsExportAll);
}

// ---------------------------------------------------------------------------
// Import


TDBGridEhImport::TDBGridEhImport() : imp_cols_(std::make_unique<TColumnsEhList>()) {}

TDBGridEhImport::~TDBGridEhImport() = default;

// Reads one cell per column in list order; the formats override this to add their own row
// handling.
void TDBGridEhImport::ReadRecord(TColumnsEhList* Columns) {
  for (int i = 0; i < Columns->Count(); ++i) ReadDataCell(Columns->Items(i));
}

void TDBGridEhImport::ImportFromFile(const String& FileName, bool IsImportAll) {
  TFileStream file(FileName, fmOpenRead);
  ImportFromStream(&file, IsImportAll);
}

// Returns the field a value should be written to, with its dataset in edit or insert state, or
// nullptr when the cell may not be changed: the grid's check is used when there is a grid, the
// column's otherwise.
TField* TDBGridEhImport::EditTarget(TColumnEh* Column) {
  if (Column == nullptr) return nullptr;
  if (grid_ != nullptr ? !grid_->CanModifyCell(Column, false) : !Column->CanModify(false)) return nullptr;
  TField* target = Column->Field();
  // A lookup column is written through its key field.
  if (target->FieldKind() == fkLookup) {
    if (target->KeyFields().empty() || target->DataSet() == nullptr) return nullptr;
    target = target->DataSet()->FindField(target->KeyFields());
    if (target == nullptr) return nullptr;
  }
  TDataSet* ds = target->DataSet();
  if (ds == nullptr || !ds->CanModify()) return nullptr;
  ds->Edit();
  return ds->State() == dsEdit || ds->State() == dsInsert ? target : nullptr;
}

// Yes ignores this failure, All ignores the rest for this importer, and any other answer aborts
// the import.
void TDBGridEhImport::ValueFailed(Exception& E) {
  if (ignore_all_errors_) return;
  const int answer = MessageDlg("Error during insert value:\n" + E.Message() + "\n\nIgnore error?", mtError,
                                TMsgDlgButtons{mbYes, mbNo, mbAll}, 0);
  if (answer == mrAll)
    ignore_all_errors_ = true;
  else if (answer != mrYes)
    Abort();
}

// Checks only string-type fields: a zero byte is refused unless the field holds binary text, and
// bytes that are not valid UTF-8 are refused by a UTF-8 field; the message names the data row and
// the column caption.
void TDBGridEhImport::CheckText(TColumnEh* Column, TField* Target, const String& Text) const {
  if (!ftStringTypes.Contains(Target->DataType())) return;
  // Bytes a field holds as they are arrive as they are: only UTF-8 text
  // must be UTF-8, and binary text holds zero bytes too.
  const TFieldTextKind kind = Target->TextKind();
  const char* fault = kind != TFieldTextKind::Binary && Text.find('\0') != String::npos ? "a zero byte"
                      : kind == TFieldTextKind::Utf8 && !IsValidUtf8(Text)             ? "bytes that are not UTF-8"
                                                                                       : nullptr;
  if (fault != nullptr)
    throw Exception(Format("Row %d, column \"%s\": the text holds %s", {data_row_, Column->Title()->Caption(), fault}));
}

// On any failure the edit is cancelled only when this record's edit was started by the import
// (Started); the exception then goes on to the caller.
void TDBGridEhImport::ReadOwnRecord(bool Started) {
  try {
    ReadRecord(imp_cols_.get());
  } catch (...) {
    TDataSet* ds = grid_->DataLink()->DataSet();
    if (Started && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
    throw;
  }
}

void TDBGridEhImport::ReadCurrentRecord() {
  TDataSet* ds = grid_->DataLink()->DataSet();
  // A record already in edit or insert state before reading was not started here, so a failure
  // does not cancel it.
  ReadOwnRecord(ds->State() == dsBrowse);
}

// Adds one new record for each source record left until the end is reached.
void TDBGridEhImport::AddRecords(bool Inserting) {
  TDataSet* ds = grid_->DataLink()->DataSet();
  while (!eof_) {
    if (Inserting)
      ds->Insert();
    else
      ds->Append();
    ReadOwnRecord(true);
    ds->Post();
    // After posting, an inserted record is current; Next moves past it so the next Insert lands
    // after it and the original order is kept.
    if (Inserting) ds->Next();
  }
}

// The state is reset for each import, so one importer can be used again.
void TDBGridEhImport::ImportFromStream(TStream* AStream, bool IsImportAll) {
  stream_ = AStream;
  eof_ = false;
  data_row_ = 0;
  TDataSet* ds = grid_->DataLink()->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  TDBGridEhSelection* selection = grid_->Selection();
  TColumnsEhList* visible = grid_->VisibleColumns();
  // Importing everything starts at the first record and the first visible column with no
  // selection.
  if (IsImportAll) {
    selection->Clear();
    ds->First();
    if (visible->Count() > 0) grid_->SetSelectedIndex(visible->Items(0)->Index());
  }
  // A dataset already inserting takes new records from here on, and no return bookmark is taken;
  // KeepEdited leaves an edited record in place after a failure.
  const bool inserting = ds->State() == dsInsert;
  TRecordGuard guard(ds, !inserting, true);
  const TDBGridEhSelectionType kind = selection->SelectionType();
  if (kind == gstNon) {
    // From the current column on.
    imp_cols_->Clear();
    // Without a selection, the selected column and those after it, in visible order.
    for (int i = 0; i < visible->Count(); ++i)
      if (visible->Items(i)->Index() >= grid_->SelectedIndex()) imp_cols_->Add(visible->Items(i));
  } else {
    selection->GetColumns(imp_cols_.get());
  }
  // Reads the format's header and the first value, which the record reads rely on.
  ReadPrefix();
  if (inserting) {
    AddRecords(true);
  } else {
    switch (kind) {
      case gstNon:
        // From the current record (the last one too) to the end.
        if (!(ds->Bof() && ds->Eof()))
          while (!eof_) {
            ReadCurrentRecord();
            ds->Next();
            if (ds->Eof()) break;
          }
        // Source records left after the last record are appended only when the grid allows
        // appending.
        if (!eof_ && grid_->AllowedOperations().Contains(alopAppendEh)) AddRecords(false);
        break;
      case gstRecordBookmarks: {
        // The records as selected now: each post may reorder the list.
        TBookmarkListEh* rows = selection->Rows();
        std::vector<TBookmark> marks;
        for (int i = 0; i < rows->Count(); ++i) marks.push_back(rows->Items(i));
        // Stops as soon as the source is used up; bookmarks that no longer lead to a record are
        // skipped.
        for (const TBookmark& b : marks)
          if (!eof_ && DataSetGotoBookmark(ds, b)) ReadCurrentRecord();
        break;
      }
      case gstRectangle: {
        const TBookmark bottom = selection->Rect()->BottomRow();
        const bool reached = DataSetGotoBookmark(ds, selection->Rect()->TopRow());
        // Both the top and the bottom rows are read, like the export's rectangle walk.
        while (reached && !ds->Eof()) {
          ReadCurrentRecord();
          if (DataSetCompareBookmarks(ds, ds->GetBookmark(), bottom) == 0) break;
          ds->Next();
        }
        break;
      }
      // Column selections and everything else overwrite every record from the first one.
      default:
        ds->First();
        while (!ds->Eof()) {
          ReadCurrentRecord();
          ds->Next();
        }
        break;
    }
  }
  ReadSuffix();
  // Returns to the start record only after the whole stream was read.
  guard.Finish();
}

// ---------------------------------------------------------------------------
// Text import

void TDBGridEhImportAsText::ImportFromStream(TStream* AStream, bool IsImportAll) {
  // "Ignore all" answers last for one import only.
  ignore_all_errors_ = false;
  TDBGridEhImport::ImportFromStream(AStream, IsImportAll);
}

// One byte is one token; byte values above 127 pass as plain characters, so UTF-8 text arrives
// byte by byte.
void TDBGridEhImportAsText::ReadToken() {
  char b;
  if (Stream()->Read(&b, 1) != 1) {
    token_ = tkEos;
    SetEof(true);
    return;
  }
  ch_ = b;
  if (b == '\t') {
    token_ = tkTab;
  } else if (b == '\n') {
    token_ = tkLineEnd;
  } else if (b == '\r') {
    // A CR must be followed by LF; a lone CR raises and ends the import.
    if (Stream()->Read(&b, 1) != 1 || b != '\n')
      throw Exception("TDBGridEhImportAsText.CheckState: Invalid text format");
    token_ = tkLineEnd;
  } else {
    token_ = tkChar;
  }
}

// Reads the first token ahead, so ReadRecord always starts with a current token.
void TDBGridEhImportAsText::ReadPrefix() { ReadToken(); }

// Tabs separate cells and a line end ends the record; extra cells are dropped, and columns beyond
// the last cell keep their values, e.g. "a\tb\r\n" into three columns changes only the first two.
void TDBGridEhImportAsText::ReadRecord(TColumnsEhList* Columns) {
  // Nothing is left to read: no data row is counted and no cell is written.
  if (token_ == tkEos) return;
  NextDataRow();
  int col = 0;
  for (;;) {
    cell_.clear();
    while (token_ == tkChar) {
      cell_ += ch_;
      ReadToken();
    }
    // An empty line still gives one empty cell, which goes to the first column.
    if (col < Columns->Count()) ReadDataCell(Columns->Items(col++));
    if (token_ == tkTab) {
      ReadToken();
      continue;
    }
    if (token_ == tkLineEnd) ReadToken();
    return;
  }
}

// Each cell is written inside GuardValue, so a failure in it goes through the same handling as any
// other cell.
void TDBGridEhImportAsText::ReadDataCell(TColumnEh* Column) {
  GuardValue([&] {
    TField* target = EditTarget(Column);
    if (target == nullptr) return;
    TField* field = Column->Field();
    // An empty cell is Null (an exported Null comes back so); a text that
    // names no row or item is refused, and the field keeps its value.
    if (field->FieldKind() == fkLookup) {
      Variant keys = Null();
      // The cell is located in the lookup dataset case-insensitively and as a partial key.
      if (!cell_.empty() && !LookupQuietlyEh(field->LookupDataSet(), field->LookupResultField(), Variant(cell_),
                                             TLocateOptions{loCaseInsensitive, loPartialKey},
                                             field->LookupKeyFields(), &keys))
        RaiseNotInListEh(cell_, field);
      target->SetValue(keys);
    } else if (Column->KeyList()->Count() > 0) {
      // The cell text is looked up in the pick list, and the key at the same position is stored,
      // e.g. the second pick item stores the second key.
      const int i = cell_.empty() ? -1 : Column->PickList()->IndexOf(cell_);
      if (i < 0 && !cell_.empty()) RaiseNotInListEh(cell_, field);
      // An empty cell, or a pick item with no matching key, clears the field.
      if (i < 0 || i >= Column->KeyList()->Count())
        target->Clear();
      else
        target->SetText(Column->KeyList()->Strings(i));
    } else {
      CheckText(Column, target, cell_);
      // Other fields take the text through the column's own text conversion.
      Column->SetFieldText(target, cell_, true);
    }
  });
}

// ---------------------------------------------------------------------------
// VCLDBIF import

TDBGridEhImportAsVCLDBIF::TDBGridEhImportAsVCLDBIF() = default;
TDBGridEhImportAsVCLDBIF::~TDBGridEhImportAsVCLDBIF() = default;

// Every short or malformed read ends the import through this exception.
void TDBGridEhImportAsVCLDBIF::FormatError() {
  throw Exception("TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format");
}

// A zero count reads nothing and cannot fail.
void TDBGridEhImportAsVCLDBIF::Need(void* Buffer, Int64 Count) {
  if (Count > 0 && Stream()->Read(Buffer, Count) != Count) FormatError();
}

namespace {

// Reverses PutInt32: four bytes, low byte first.
int32_t Int32At(const Byte* P) {
  return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
                              static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24);
}

}  // namespace

// The names list is created per import and dropped by Drop on any exit, including an exception.
void TDBGridEhImportAsVCLDBIF::ImportFromStream(TStream* AStream, bool IsImportAll) {
  std::memset(header_, 0, sizeof header_);
  column_count_ = 0;
  value_ = Unassigned();
  names_present_ = false;
  ignore_all_errors_ = false;
  names_ = std::make_unique<TStringList>();
  struct Drop {
    std::unique_ptr<TStringList>& names;
    ~Drop() { names.reset(); }
  } drop{names_};
  TDBGridEhImport::ImportFromStream(AStream, IsImportAll);
}

// The version byte at offset 7 is read but not checked; the column count comes from bytes 8 to 11.
void TDBGridEhImportAsVCLDBIF::ReadPrefix() {
  Need(header_, 12);
  if (std::memcmp(header_, "VCLDBIF", 7) != 0) FormatError();
  column_count_ = Int32At(header_ + 8);
  // Each stored column takes at least two bytes (its flag and the name's
  // terminator): a count the rest of the stream cannot hold is not read.
  const Int64 left = Stream()->Size() - Stream()->Position();
  // E.g. a count of one million with 100 bytes left is refused before any name is read.
  if (column_count_ < 0 || static_cast<Int64>(column_count_) * 2 > left) FormatError();
  for (int32_t i = 0; i < column_count_; ++i) {
    Byte visible;
    Need(&visible, 1);
    String name;
    for (char ch;;) {
      Need(&ch, 1);
      if (ch == 0) break;
      name += ch;
    }
    if (!name.empty()) names_present_ = true;
    // The visible flag is kept as the item's object value.
    names_->AddObject(name, reinterpret_cast<TObject*>(static_cast<uintptr_t>(visible)));
  }
  // Reads the first value ahead; from here on exactly one value is always read ahead of the cell
  // that uses it.
  ReadValue();
  // With no columns a record reads no value: anything but the end would
  // never end (appending without end).
  if (column_count_ == 0 && !Eof()) FormatError();
}

void TDBGridEhImportAsVCLDBIF::ReadValue() {
  // After the end tag nothing more is read.
  if (Eof()) return;
  Byte tag;
  Need(&tag, 1);
  // The value is assigned once, when read whole; a short read raises and
  // ends the import, which never reads the value again.
  switch (tag) {
    case 0:
      value_ = Variant();
      SetEof(true);
      break;
    case 2:
      value_ = Null();
      break;
    case 3: {
      Byte b[4];
      Need(b, 4);
      value_ = Variant(Int32At(b));
      break;
    }
    case 4: {
      Byte b[8];
      Need(b, 8);
      uint64_t bits = 0;
      // Rebuilds the little-endian bit pattern, highest byte first.
      for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
      double d;
      std::memcpy(&d, &bits, 8);
      value_ = Variant(d);
      break;
    }
    case 5:
    case 6: {
      Byte b[4];
      Need(b, 4);
      const int32_t length = Int32At(b);
      // The length is checked against the bytes left before the string is allocated.
      if (length < 0 || length > Stream()->Size() - Stream()->Position()) FormatError();
      String s(static_cast<size_t>(length), '\0');
      Need(s.data(), length);
      value_ = Variant(std::move(s));
      break;
    }
    default:
      value_ = Variant();  // tag 1 and unknown tags: no value
      break;
  }
}

// Reads one value per stored column; stored columns beyond the grid's columns are read with no
// column and discarded, and grid columns beyond the stored count keep their values.
void TDBGridEhImportAsVCLDBIF::ReadRecord(TColumnsEhList* Columns) {
  NextDataRow();
  for (int i = 0; i < column_count_; ++i) ReadDataCell(i < Columns->Count() ? Columns->Items(i) : nullptr);
}

void TDBGridEhImportAsVCLDBIF::ReadDataCell(TColumnEh* Column) {
  // No value (tags 0, 1 and unknown tags) leaves the field unchanged; Null from tag 2 is assigned.
  if (!VarIsEmpty(value_) && Column != nullptr) {
    GuardValue([&] {
      TField* target = EditTarget(Column);
      if (target == nullptr) return;
      if (VarType(value_) == varString) {
        const String& text = *static_cast<const String*>(value_.DataPtr());
        CheckText(Column, target, text);
        // An exact decimal text goes in as text, not through a double.
        const TFieldType type = target->DataType();
        if (type == ftBCD || type == ftFMTBcd) {
          target->SetAsString(text);
          return;
        }
      }
      target->SetValue(value_);
    });
  }
  // The next value is read after the current one has been used, whether it was written or not.
  ReadValue();
}

void DBGridEhImportFromStream(TDBGridEhImportClass ImportClass, TCustomDBGridEh* Grid, TStream* Stream,
                              bool IsImportAll) {
  // The importer exists only for this call.
  std::unique_ptr<TDBGridEhImport> importer = ImportClass();
  importer->SetDBGridEh(Grid);
  importer->ImportFromStream(Stream, IsImportAll);
}

// ---------------------------------------------------------------------------
// The clipboard

Word CF_VCLDBIF = 0;
Word CF_CSV = 0;
Word CF_RICH_TEXT_FORMAT = 0;

void PutStreamToClipboard(Word Format, TMemoryStream* Stream) {
  // Puts the whole stream, from its start, regardless of its position.
  Clipboard()->SetData(Format, Stream->Memory(), static_cast<size_t>(Stream->Size()));
}

// Replaces the stream's contents and rewinds it, ready to be read.
void GetClipboardToStream(Word Format, TMemoryStream* Stream) {
  const TBytes data = Clipboard()->GetData(Format);
  Stream->Clear();
  if (!data.empty()) Stream->WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  Stream->SetPosition(0);
}

namespace {

// Opens the clipboard and disables the dataset's controls for one operation.
class TClipboardGuard {
 public:
  // Disabling the controls may refuse a text pending in them: the clipboard
  // is opened only after that.
  explicit TClipboardGuard(TDataSet* DataSet) : ds_(DataSet) {
    if (ds_ != nullptr) ds_->DisableControls();
    try {
      Clipboard()->Open();
    } catch (...) {
      if (ds_ != nullptr) ds_->EnableControls();
      throw;
    }
  }
  // Closes the clipboard before the controls are enabled again.
  ~TClipboardGuard() noexcept(false) {
    Clipboard()->Close();
    if (ds_ != nullptr) EnableControlsFromGuard(ds_, uncaught_);
  }
  TClipboardGuard(const TClipboardGuard&) = delete;
  TClipboardGuard& operator=(const TClipboardGuard&) = delete;

 private:
  TDataSet* ds_;
  int uncaught_ = std::uncaught_exceptions();
};

void PutZero(TMemoryStream& S) {
  const Byte zero = 0;
  S.WriteBuffer(&zero, 1);
}

// Clears a cell when its column and dataset allow it.
// Clears Column's cell in the current record, unless the cell is read-only
// (the column's or its cell parameters').
void ClearCell(TCustomDBGridEh* Grid, TColumnEh* Column) {
  if (!Grid->CanModifyCell(Column, false)) return;
  TField* f = Column->Field();
  // A lookup cell clears its key field instead.
  if (f->FieldKind() == fkLookup) f = f->DataSet() != nullptr ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
  if (f == nullptr || f->DataSet() == nullptr || !f->DataSet()->CanModify()) return;
  f->DataSet()->Edit();
  // The record may stay in edit state; the caller posts it.
  if (f->DataSet()->State() == dsEdit || f->DataSet()->State() == dsInsert) f->Clear();
}

}  // namespace

// Four separate exports fill four formats while the clipboard is open once.
void DBGridEhCopyToClipboard(TCustomDBGridEh* Grid, bool IsAll) {
  TClipboardGuard guard(Grid->DataLink()->DataSet());
  TMemoryStream s;
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, Grid, &s, IsAll);
  // The exported text is UTF-8 and is turned into UTF-16 for the system text format, e.g. é (C3
  // A9) becomes E9 00.
  const WideString text =
      Utf8ToWide(String(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())));
  // UTF-16 with its terminating zero character.
  std::vector<Byte> wide((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    wide[2 * i] = static_cast<Byte>(text[i]);
    wide[2 * i + 1] = static_cast<Byte>(text[i] >> 8);
  }
  Clipboard()->SetData(CF_UNICODETEXT, wide.data(), wide.size());
  s.Clear();
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsCSV>, Grid, &s, IsAll);
  // CSV and RTF get a zero byte at the end; VCLDBIF does not, since it ends with its own tag.
  PutZero(s);
  PutStreamToClipboard(CF_CSV, &s);
  s.Clear();
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsRTF>, Grid, &s, IsAll);
  PutZero(s);
  PutStreamToClipboard(CF_RICH_TEXT_FORMAT, &s);
  s.Clear();
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, Grid, &s, IsAll);
  PutStreamToClipboard(CF_VCLDBIF, &s);
}

// Copies first, so the data is on the clipboard before the delete asks for confirmation.
void DBGridEhCutToClipboard(TCustomDBGridEh* Grid, bool IsAll) {
  DBGridEhCopyToClipboard(Grid, IsAll);
  DBGridEhDeleteSelection(Grid, IsAll);
}

// VCLDBIF is preferred over text; with neither format present nothing happens, and Closing closes
// the clipboard on every exit.
void DBGridEhPasteFromClipboard(TCustomDBGridEh* Grid, bool IsAll) {
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  struct Closing {
    TClipboard* c;
    ~Closing() { c->Close(); }
  } closing{clipboard};
  TMemoryStream s;
  if (clipboard->HasFormat(CF_VCLDBIF)) {
    GetClipboardToStream(CF_VCLDBIF, &s);
    DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, Grid, &s, IsAll);
  } else if (clipboard->HasFormat(CF_TEXT)) {
    GetClipboardToStream(CF_TEXT, &s);
    // The text ends at its first zero byte.
    const auto* p = static_cast<const char*>(s.Memory());
    const size_t n = static_cast<size_t>(s.Size());
    // E.g. 10 bytes with a zero at position 6 leave 6 bytes to import.
    s.SetSize(static_cast<Int64>(std::find(p, p + n, '\0') - p));
    s.SetPosition(0);
    DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsText>, Grid, &s, IsAll);
  }
}

// With no selection nothing happens; records are deleted for bookmark and gstAll selections, while
// cells are cleared for rectangles and columns.
void DBGridEhDeleteSelection(TCustomDBGridEh* Grid, bool IsAll) {
  TDataSet* ds = Grid->DataLink()->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  TDBGridEhSelection* selection = Grid->Selection();
  const TDBGridEhSelectionType kind = IsAll ? gstAll : selection->SelectionType();
  String question;
  switch (kind) {
    case gstNon:
      return;
    case gstRecordBookmarks:
      // With fewer than two records selected the question names a single record.
      question = selection->Rows()->Count() < 2 ? "Delete record?" : "Delete all selected records?";
      break;
    case gstRectangle:
      question = "Clear selected cells?";
      break;
    case gstColumns:
      question = "Clear selected columns?";
      break;
    case gstAll:
      question = "Delete all records?";
      break;
  }
  // What the walk below writes first, written before the question: a text
  // its field refuses stops it before the user answers.
  ds->WritePendingEdits();
  if (Grid->Options().Contains(dgConfirmDelete) &&
      MessageDlg(question, mtConfirmation, mbOKCancel, 0) != mrOk)
    return;
  ds->DisableControls();
  const TControlsEnabler enabling(ds);
  // The record to return to after clearing; the delete branches return early and do not come back
  // to it.
  const TBookmark remembered = ds->GetBookmark();
  TColumnsEhList columns;
  selection->GetColumns(&columns);
  auto clear_row = [Grid, &columns] {
    for (int i = 0; i < columns.Count(); ++i) ClearCell(Grid, columns.Items(i));
  };
  switch (kind) {
    case gstRecordBookmarks:
      // The same delete as Ctrl+Delete's: exactly the selected records.
      selection->Rows()->Delete();
      // The bookmarks are cleared once their records are gone.
      selection->Rows()->Clear();
      return;
    case gstAll:
      // Every record once: a deleted record that stays in view (cached
      // updates showing deleted records) is passed, as is one that was
      // deleted before.
      ds->First();
      while (!ds->Eof()) {
        if (ds->UpdateStatus() == usDeleted) {
          ds->Next();
          continue;
        }
        const TBookmark deleted = ds->GetBookmark();
        ds->Delete();
        // Normally the delete leaves the dataset on the next record; if it is still on the same
        // bookmark, the deleted record is still in view and Next passes it.
        if (!ds->IsEmpty() && DataSetCompareBookmarks(ds, ds->GetBookmark(), deleted) == 0) ds->Next();
      }
      return;
    case gstRectangle: {
      const TBookmark bottom = selection->Rect()->BottomRow();
      const bool reached = DataSetGotoBookmark(ds, selection->Rect()->TopRow());
      while (reached && !ds->Eof()) {
        clear_row();
        if (DataSetCompareBookmarks(ds, ds->GetBookmark(), bottom) == 0) break;
        ds->Next();
      }
      break;
    }
    default:  // columns
      ds->First();
      while (!ds->Eof()) {
        clear_row();
        ds->Next();
      }
      break;
  }
  // The last record cleared may still be in edit state and is posted here.
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
  if (ds->BookmarkValid(remembered)) ds->GotoBookmark(remembered);
}

// ---------------------------------------------------------------------------
// The unit

namespace {

// Clipboard formats are registered by name, so every program registering the same name gets the
// same format number.
void InitDBGridEhImpExp() {
  CF_VCLDBIF = RegisterClipboardFormat("VCLDBIF");
  CF_CSV = RegisterClipboardFormat("Csv");
  CF_RICH_TEXT_FORMAT = RegisterClipboardFormat("Rich Text Format");
}

// Resets the numbers when the unit is finalised.
void FinalDBGridEhImpExp() { CF_VCLDBIF = CF_CSV = CF_RICH_TEXT_FORMAT = 0; }

// The unit depends on the clipboard unit.
constexpr const TUnit* kUses[] = {&unit_Clipbrd};

}  // namespace

constinit const TUnit unit_DBGridEhImpExp("DBGridEhImpExp", kUses, InitDBGridEhImpExp, FinalDBGridEhImpExp);
