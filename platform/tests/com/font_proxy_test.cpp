// The standard font object of an STA used from the MTA through IFont's proxy.
#include <gtest/gtest.h>
#include <olectl.h>

#include <string>

#include "com_test_support.h"

namespace {

using comtest::com_init;
using comtest::com_ptr;
using comtest::sta_thread;

// The font lives in home's apartment, and this MTA thread reaches it through a proxy, so each call
// on font is carried out by home's message loop. home must therefore keep running until the last
// proxy is released.
TEST(FontProxy, PropertiesCloneAndComparisonCrossApartments) {
  com_init mta(COINIT_MULTITHREADED);
  sta_thread home;
  IStream *stream = home.run([] {
    FONTDESC desc{sizeof(FONTDESC), const_cast<LPOLESTR>(OLESTR("Arial")), {}, 400, 0, FALSE, FALSE, FALSE};
    // CY counts ten-thousandths, so 120000 is 12 points; the same number must come back through
    // the proxy.
    desc.cySize.int64 = 120000;
    IFont *font = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(&desc, IID_IFont, reinterpret_cast<void **>(&font)), S_OK);
    IStream *s = nullptr;
    // The stream holds a marshalled reference, which keeps the font alive after the local one is
    // released.
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IFont, font, &s), S_OK);
    font->Release();
    return s;
  });
  com_ptr<IFont> font;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IFont, font.put_void()), S_OK);
  BSTR name = SysAllocString(OLESTR("Courier New"));
  ASSERT_EQ(font->put_Name(name), S_OK);
  SysFreeString(name);
  name = nullptr;
  ASSERT_EQ(font->get_Name(&name), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name)), u"Courier New");
  SysFreeString(name);
  CY size;
  ASSERT_EQ(font->get_Size(&size), S_OK);
  EXPECT_EQ(size.int64, 120000);
  ASSERT_EQ(font->put_Bold(TRUE), S_OK);
  BOOL bold = FALSE;
  ASSERT_EQ(font->get_Bold(&bold), S_OK);
  EXPECT_TRUE(bold);
  com_ptr<IFont> copy;
  ASSERT_EQ(font->Clone(copy.put()), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_EQ(font->IsEqual(copy.get()), S_OK);
  // Both proxies go while home still serves calls.
  copy.reset();
  font.reset();
}

}  // namespace
