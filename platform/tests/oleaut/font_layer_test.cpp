// Where the layer's font knowingly differs from Windows: no GDI, so
// descriptions are checked strictly and no HFONT is ever made.
#include <gtest/gtest.h>

#include <olectl.h>

namespace {

TEST(FontLayer, InvalidDescriptionIsRefused) {
  FONTDESC fd = {};
  fd.cbSizeofstruct = 7;
  fd.lpstrName = const_cast<LPOLESTR>(OLESTR("Arial"));
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(OleCreateFontIndirect(&fd, IID_IFont, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  fd.cbSizeofstruct = sizeof fd;
  fd.lpstrName = nullptr;
  EXPECT_EQ(OleCreateFontIndirect(&fd, IID_IFont, &p), E_INVALIDARG);
  EXPECT_EQ(OleCreateFontIndirect(&fd, IID_IFont, nullptr), E_POINTER);
}

TEST(FontLayer, NoDescriptionGivesTheSystemFont) {
  IFont *font = nullptr;
  ASSERT_EQ(OleCreateFontIndirect(nullptr, IID_IFont, reinterpret_cast<void **>(&font)), S_OK);
  CY size;
  font->get_Size(&size);
  EXPECT_EQ(size.int64, 120000);
  HFONT h = reinterpret_cast<HFONT>(1);
  EXPECT_EQ(font->get_hFont(&h), E_NOTIMPL);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(font->ReleaseHfont(nullptr), E_INVALIDARG);
  font->Release();
}

}  // namespace
