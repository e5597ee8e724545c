/*
 * Keeps a list of equal-sized images and draws them onto canvases through the canvas's painter.
 * Each image is held as a shared pointer to a const Image whose unpremultiplied ARGB32 pixels have
 * alpha 0 where masked. Add cuts a bitmap into width-wide pieces and clears the masked pixels'
 * alpha; AddMasked builds that mask from a key colour, and AddIcon scales an icon to the list's
 * size. Every edit ends in Changed. Inside BeginUpdate/EndUpdate, Changed only marks the list;
 * otherwise it calls Change, which tells each registered TChangeLink and then OnChange.
 */
#include "platform/gui/ImgList.h"

#include <algorithm>

#include "platform/gui/QtGraphics.h"
#include "platform/rtl/UnitInit.h"

// Held through shared_ptr<const Image>, so Assign and AddImages make lists point at the same Image
// objects; the shown code replaces images and never changes their pixels in place.
struct TCustomImageList::Image {
  QImage pixels;  // ARGB32 (not premultiplied): the colours, alpha 0 where masked
};

namespace {

// Reads red from the low byte, green from the next and blue from the third, and ignores the top
// byte; the result is opaque. For example, 0x0000FF gives pure red.
QRgb Rgb(int32_t Color) { return qRgb(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }

// Works on a copy and treats each scan line as 32-bit pixels. Each channel moves Percent percent
// of the way toward With and alpha is kept. For example, with Percent 25, red 200 mixed toward 0
// becomes (200*75 + 0*25)/100 = 150.
QImage Mix(const QImage& Source, QRgb With, int Percent) {
  QImage img = Source;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      QRgb c = line[x];
      auto mix = [&](int a, int b) { return (a * (100 - Percent) + b * Percent) / 100; };
      line[x] = qRgba(mix(qRed(c), qRed(With)), mix(qGreen(c), qGreen(With)), mix(qBlue(c), qBlue(With)), qAlpha(c));
    }
  }
  return img;
}

// The image's shape (opaque pixels that are not light) in one colour.
QImage Shape(const QImage& Source, QRgb Color) {
  // Each pixel that is more than half opaque and has a gray level below 192 takes Color at full
  // alpha; every other pixel becomes fully transparent, so the result is a flat silhouette.
  QImage img(Source.size(), QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(Source.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      bool dark = qAlpha(src[x]) > 127 && qGray(src[x]) < 192;
      dst[x] = dark ? (Color | 0xFF000000u) : 0;
    }
  }
  return img;
}

}  // namespace

// ---------------------------------------------------------------------------
// TChangeLink

TChangeLink::~TChangeLink() {
  // A link still registered with a list removes itself, so the list never calls a freed link.
  if (sender_ != nullptr) sender_->UnRegisterChanges(this);
}

// UnRegisterChanges clears the sender, so a link that has been detached ignores changes.
void TChangeLink::Change() {
  if (sender_ != nullptr) on_change_(sender_);
}

// ---------------------------------------------------------------------------
// TCustomImageList

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// Rejects sizes outside 0..32768 before storing them. Unlike SetSize, it clears nothing. Replace
// uses it to build a scratch list of its own size.
TCustomImageList::TCustomImageList(TComponent* AOwner, int AWidth, int AHeight) : TComponent(AOwner) {
  // Nothing is linked to a list being made: no change to report.
  if (AWidth < 0 || AHeight < 0 || AWidth > 32768 || AHeight > 32768) throw EInvalidOperation("Invalid image size");
  width_ = AWidth;
  height_ = AHeight;
}

// Unregisters from the back; each call clears the link's sender, so a link's later destructor does
// not reach back into this list.
TCustomImageList::~TCustomImageList() {
  while (!links_.empty()) UnRegisterChanges(links_.back());
}

// Detaches the links before destruction starts, so no link is called during teardown; the
// destructor's loop then normally finds the list empty.
void TCustomImageList::BeforeDestruction() {
  while (!links_.empty()) UnRegisterChanges(links_.back());
  TComponent::BeforeDestruction();
}

// Copies the settings and shares the source's image pointers. The BeginUpdate/EndUpdate pair turns
// the Changed call into a single notification, sent at EndUpdate. A source of another type goes to
// TComponent::Assign.
void TCustomImageList::Assign(TPersistent* Source) {
  if (auto* l = dynamic_cast<TCustomImageList*>(Source)) {
    BeginUpdate();
    width_ = l->width_;
    height_ = l->height_;
    bk_color_ = l->bk_color_;
    blend_color_ = l->blend_color_;
    drawing_style_ = l->drawing_style_;
    image_type_ = l->image_type_;
    masked_ = l->masked_;
    images_ = l->images_;
    Changed();
    EndUpdate();
    return;
  }
  TComponent::Assign(Source);
}

void TCustomImageList::SetWidth(int Value) { SetSize(Value, height_); }
void TCustomImageList::SetHeight(int Value) { SetSize(width_, Value); }

// A real size change drops every image, because stored images keep their old dimensions: going
// from 16x16 to 24x24 leaves Count() at 0. Setting the same size does nothing and sends no
// notification.
void TCustomImageList::SetSize(int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0 || AWidth > 32768 || AHeight > 32768)
    throw EInvalidOperation("Invalid image size");
  if (AWidth == width_ && AHeight == height_) return;
  width_ = AWidth;
  height_ = AHeight;
  images_.clear();
  Changed();
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == bk_color_) return;
  bk_color_ = Value;
  Changed();
}

// Unlike the other setters, this only affects later draws and reports no change.
void TCustomImageList::SetBlendColor(TColor Value) { blend_color_ = Value; }

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
  if (Value == drawing_style_) return;
  drawing_style_ = Value;
  Changed();
}

void TCustomImageList::SetImageType(TImageType Value) {
  if (Value == image_type_) return;
  image_type_ = Value;
  Changed();
}

void TCustomImageList::SetMasked(bool Value) {
  if (Value == masked_) return;
  masked_ = Value;
  Changed();
}

// Editing methods throw through this; the drawing methods and GetBitmap just return on a bad
// index.
void TCustomImageList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EInvalidOperation("Invalid image list index %d", {Index});
}

// Appends without notifying, so a caller adding several pieces calls Changed once at the end.
int TCustomImageList::AddImage(std::shared_ptr<const Image> Value) {
  images_.push_back(std::move(Value));
  return Count() - 1;
}

// Returns the index of the first new piece. It returns -1 for a null or empty bitmap, or when the
// list's width or height is 0.
int TCustomImageList::Add(TBitmap* ImageBitmap, TBitmap* Mask) {
  if (ImageBitmap == nullptr || ImageBitmap->Empty() || width_ == 0 || height_ == 0) return -1;
  QImage src = BitmapImage(ImageBitmap).convertToFormat(QImage::Format_ARGB32);
  // A bitmap whose alpha is ignored gets full alpha everywhere, so whatever its alpha bytes hold
  // cannot make it transparent.
  if (ImageBitmap->AlphaFormat() == afIgnored) {
    for (int y = 0; y < src.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
      for (int x = 0; x < src.width(); ++x) line[x] |= 0xFF000000u;
    }
  }
  // A mask pixel with gray 128 or more, or a pixel outside the mask, clears the image pixel's
  // alpha and keeps its colour: white marks transparent, black opaque.
  if (Mask != nullptr && !Mask->Empty()) {
    QImage mask = BitmapImage(Mask).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
      for (int x = 0; x < src.width(); ++x) {
        bool clear = !mask.valid(x, y) || qGray(mask.pixel(x, y)) >= 128;
        if (clear) line[x] &= 0x00FFFFFFu;
      }
    }
  }
  // A bitmap wider than the list is cut left to right into width_-wide pieces, and a narrower
  // remainder is dropped: 40 pixels at width 16 gives 2 pieces. A bitmap no wider than the list
  // gives one piece.
  int pieces = src.width() > width_ ? src.width() / width_ : 1;
  int first = Count();
  for (int i = 0; i < pieces; ++i) {
    auto image = std::make_shared<Image>();
    image->pixels = src.copy(i * width_, 0, width_, height_);  // parts outside the bitmap are transparent
    AddImage(std::move(image));
  }
  Changed();
  return first;
}

// clDefault stands for the bitmap's TransparentColor. If the key resolves to clNone or clDefault,
// the bitmap is added unmasked. Otherwise the mask is white wherever a pixel's RGB equals the key,
// and Add makes those pixels transparent.
int TCustomImageList::AddMasked(TBitmap* ImageBitmap, TColor MaskColor) {
  if (ImageBitmap == nullptr || ImageBitmap->Empty()) return -1;
  TColor key = MaskColor == clDefault ? ImageBitmap->TransparentColor() : MaskColor;
  if (key == clNone || key == clDefault) return Add(ImageBitmap, nullptr);
  TBitmap mask;
  mask.SetSize(ImageBitmap->Width(), ImageBitmap->Height());
  const QImage& src = BitmapImage(ImageBitmap);
  QImage m(src.size(), QImage::Format_RGB32);
  // Both the key and each pixel are compared as 24-bit RGB with alpha stripped, so the alpha byte
  // never affects the match.
  QRgb k = Rgb(ColorToRGB(key)) & 0xFFFFFF;
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      QRgb c = QColor::fromRgba(src.pixel(x, y)).rgb() & 0xFFFFFF;
      m.setPixel(x, y, c == k ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
  }
  SetBitmapImage(&mask, m);
  return Add(ImageBitmap, &mask);
}

// scaled() with no aspect argument stretches the icon to exactly width_ x height_, ignoring its
// proportions.
int TCustomImageList::AddIcon(TIcon* Icon) {
  if (Icon == nullptr || Icon->Empty() || width_ == 0 || height_ == 0) return -1;
  auto image = std::make_shared<Image>();
  image->pixels = GraphicImage(Icon).scaled(width_, height_).convertToFormat(QImage::Format_ARGB32);
  int index = AddImage(std::move(image));
  Changed();
  return index;
}

// Accepts only another list of the same size, and not the list itself. It shares the other list's
// image objects and reports a change even when Value holds no images.
void TCustomImageList::AddImages(TCustomImageList* Value) {
  if (Value == nullptr || Value == this || Value->width_ != width_ || Value->height_ != height_) return;
  for (const auto& image : Value->images_) images_.push_back(image);
  Changed();
}

// Builds the new image in a scratch list of the same size, so Add's slicing and masking apply, and
// keeps only the first piece. A bitmap that Add rejects leaves the old image in place and reports
// nothing.
void TCustomImageList::Replace(int Index, TBitmap* ImageBitmap, TBitmap* Mask) {
  CheckIndex(Index);
  TCustomImageList one(nullptr, width_, height_);
  if (one.Add(ImageBitmap, Mask) < 0) return;
  images_[static_cast<size_t>(Index)] = one.images_.front();
  Changed();
}

void TCustomImageList::Delete(int Index) {
  CheckIndex(Index);
  images_.erase(images_.begin() + Index);
  Changed();
}

// Both indexes are checked before the image is taken out. After the erase, inserting at NewIndex
// lands it exactly there: moving 0 to 2 in [a,b,c] gives [b,c,a].
void TCustomImageList::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex == NewIndex) return;
  auto image = images_[static_cast<size_t>(CurIndex)];
  images_.erase(images_.begin() + CurIndex);
  images_.insert(images_.begin() + NewIndex, image);
  Changed();
}

// Notifies even when the list was already empty.
void TCustomImageList::Clear() {
  images_.clear();
  Changed();
}

// Sizes the bitmap to the list and fills it with BkColor, or clBtnFace when BkColor is clNone. It
// then draws the image enabled in the list's own style. Returns false for a null bitmap or a bad
// index.
bool TCustomImageList::GetBitmap(int Index, TBitmap* ImageBitmap) {
  if (ImageBitmap == nullptr || Index < 0 || Index >= Count()) return false;
  ImageBitmap->SetSize(width_, height_);
  TCanvas* c = ImageBitmap->Canvas();
  c->Brush()->SetColor(bk_color_ == clNone ? clBtnFace : bk_color_);
  c->FillRect(Rect(0, 0, width_, height_));
  Draw(c, 0, 0, Index, true);
  return true;
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  Draw(Canvas, X, Y, Index, drawing_style_, image_type_, Enabled);
}

// dsFocus, dsSelected and dsTransparent map to their ILD flags, and every other style gives
// ILD_NORMAL; itMask adds ILD_MASK. A null canvas or a bad index draws nothing.
void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
  if (Canvas == nullptr || Index < 0 || Index >= Count()) return;
  uint32_t style = ILD_NORMAL;
  switch (ADrawingStyle) {
    case dsFocus: style = ILD_FOCUS; break;
    case dsSelected: style = ILD_SELECTED; break;
    case dsTransparent: style = ILD_TRANSPARENT; break;
    default: break;
  }
  if (AImageType == itMask) style |= ILD_MASK;
  DoDraw(Index, Canvas, X, Y, style, Enabled);
}

// Enabled images go through ImageList_DrawEx with the list's colours. Disabled images ignore
// Style: the silhouette is drawn in clBtnHighlight one pixel down and right, then in clBtnShadow
// on the spot. A canvas without a painter draws nothing.
void TCustomImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, uint32_t Style, bool Enabled) {
  HDC dc = Canvas->Handle();
  if (Enabled) {
    ImageList_DrawEx(this, Index, dc, X, Y, 0, 0, GetRGBColor(bk_color_), GetRGBColor(blend_color_), Style);
    return;
  }
  QPainter* p = dc != nullptr ? Painter(dc) : nullptr;
  if (p == nullptr) return;
  const QImage& src = images_[static_cast<size_t>(Index)]->pixels;
  // save and restore keep the composition mode changed below from leaking into the canvas's
  // painter.
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->drawImage(X + 1, Y + 1, Shape(src, ToQColor(clBtnHighlight).rgb()));
  p->drawImage(X, Y, Shape(src, ToQColor(clBtnShadow).rgb()));
  p->restore();
}

// A link belongs to at most one list, so it is first removed from its previous list. Registering
// the same link twice with this list keeps a single entry.
void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (Value == nullptr) return;
  if (Value->Sender() != nullptr && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
  if (std::find(links_.begin(), links_.end(), Value) == links_.end()) links_.push_back(Value);
  Value->SetSender(this);
}

// Links not registered here are ignored, and their sender is left unchanged.
void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto it = std::find(links_.begin(), links_.end(), Value);
  if (it == links_.end()) return;
  links_.erase(it);
  Value->SetSender(nullptr);
}

void TCustomImageList::BeginUpdate() { ++update_count_; }

// EndUpdate is ignored when the count is already 0. Only the outermost EndUpdate sends the pending
// notification, so two Changed calls inside nested pairs give one Change.
void TCustomImageList::EndUpdate() {
  if (update_count_ == 0 || --update_count_ > 0) return;
  if (changed_in_update_) {
    changed_in_update_ = false;
    Change();
  }
}

void TCustomImageList::Changed() {
  if (update_count_ > 0) {
    changed_in_update_ = true;
    return;
  }
  Change();
}

void TCustomImageList::Change() {
  // Iterates a copy and re-checks membership, so a link that a callback unregisters is skipped and
  // the loop's vector is never changed under it. OnChange runs after all the links.
  std::vector<TChangeLink*> links = links_;  // a link may unregister itself
  for (TChangeLink* l : links) {
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->Change();
  }
  on_change_(this);
}

// clNone and clDefault pass through as the CLR_NONE and CLR_DEFAULT markers; every other colour
// goes through ColorToRGB.
uint32_t GetRGBColor(TColor Value) {
  if (Value == clNone) return CLR_NONE;
  if (Value == clDefault) return CLR_DEFAULT;
  return static_cast<uint32_t>(ColorToRGB(Value));
}

// A DX or DY of 0 or less draws the whole image. Positive values crop from the top-left and never
// go beyond the image: DX 10 on a 16-wide image draws 10 columns. Returns false for a null list, a
// DC without a painter, or a bad index.
bool ImageList_DrawEx(HIMAGELIST List, int Index, HDC DC, int X, int Y, int DX, int DY, uint32_t Bk, uint32_t Fg,
                      uint32_t Style) {
  QPainter* p = DC != nullptr ? Painter(DC) : nullptr;
  if (List == nullptr || p == nullptr || Index < 0 || Index >= List->Count()) return false;
  QImage img = List->images_[static_cast<size_t>(Index)]->pixels;
  int w = DX > 0 ? std::min(DX, img.width()) : img.width();
  int h = DY > 0 ? std::min(DY, img.height()) : img.height();
  if (w != img.width() || h != img.height()) img = img.copy(0, 0, w, h);
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // ILD_MASK draws the mask itself as an opaque image, black where alpha exceeds 127 and white
  // elsewhere; blending and the background fill are skipped.
  if (Style & ILD_MASK) {
    QImage mask(img.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) mask.setPixel(x, y, qAlpha(img.pixel(x, y)) > 127 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    p->drawImage(X, Y, mask);
    p->restore();
    return true;
  }
  // ILD_BLEND50 takes precedence over ILD_BLEND25. A foreground colour is mixed into the pixels,
  // with CLR_DEFAULT meaning clHighlight. Without one, the opacity is 1.0 - blend/100, which is
  // 0.5 or 0.75.
  int blend = Style & ILD_BLEND50 ? 50 : Style & ILD_BLEND25 ? 25 : 0;
  if (blend != 0 && Fg != CLR_NONE) {
    int32_t fg = Fg == CLR_DEFAULT ? ColorToRGB(clHighlight) : static_cast<int32_t>(Fg);
    img = Mix(img, Rgb(fg), blend);
  } else if (blend != 0) {
    // No blend colour: the image is mixed with what lies beneath.
    p->setOpacity(1.0 - blend / 100.0);
  }
  // Converting to RGB32 drops alpha, so an unmasked list draws every pixel opaque, including the
  // colours stored under masked pixels.
  if (!List->Masked()) {
    p->drawImage(X, Y, img.convertToFormat(QImage::Format_RGB32));
  } else {
    // CLR_DEFAULT takes the list's BkColor. Unless ILD_TRANSPARENT is set, a real colour first
    // fills the cell so transparent pixels show it; the premultiplied copy then blends over it.
    uint32_t bk = Bk == CLR_DEFAULT ? GetRGBColor(List->BkColor()) : Bk;
    if (!(Style & ILD_TRANSPARENT) && bk != CLR_NONE && bk != CLR_DEFAULT)
      p->fillRect(QRect(X, Y, w, h), QColor(Rgb(static_cast<int32_t>(bk))));
    p->drawImage(X, Y, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  p->restore();
  return true;
}

// ---------------------------------------------------------------------------
// Unit

namespace {

// The last argument of each Prop is its default value, for example 16x16 and Masked true.
void InitImgList() {
  RegisterClass<TCustomImageList, TComponent>("TCustomImageList");
  RegisterClass<TImageList, TCustomImageList>("TImageList")
      .Prop("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy, 4)
      .Prop("BlendColor", &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor, clNone)
      .Prop("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor, clNone)
      .Prop("DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle, dsNormal)
      .Prop("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight, 16)
      .Prop("ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType, itImage)
      .Prop("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked, true)
      .Prop("ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages, false)
      .Prop("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth, 16)
      .Event("OnChange", &TCustomImageList::OnChange, &TCustomImageList::SetOnChange);
}

constexpr const TUnit* kUses[] = {&unit_Graphics};

}  // namespace

constinit const TUnit unit_ImgList("ImgList", kUses, InitImgList, nullptr);
