// The electronic seal's settings: the URL of its image (file: and data:
// only), its identifier, and its settings by name.
#include <gtest/gtest.h>

#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// The image tests have a different struct of this name; the unnamed namespaces keep the two apart.
// The what field becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct url_case {
  const char *what;
  const char16_t *url;
  HRESULT answer;
};

class SealUrl : public ::testing::TestWithParam<url_case> {};

TEST_P(SealUrl, OnlyLocalSchemesAreTakenAndARefusalKeepsTheLastOne) {
  const url_case &c = GetParam();
  auto seal = signature_module().create<IeSeal2>(CLSID_eSeal);
  ASSERT_TRUE(seal);
  // A URL that is accepted must be in place first, so that a refusal has something to keep. Its
  // data are just three zero bytes and no image, which put_URL does not object to: the image is
  // not decoded here.
  bstr before(u"data:image/png;base64,AAAA");
  ASSERT_EQ(seal->put_URL(before.get()), S_OK);
  bstr url(c.url);
  EXPECT_EQ(seal->put_URL(url.get()), c.answer);
  bstr read;
  ASSERT_EQ(seal->get_URL(read.put()), S_OK);
  if (SUCCEEDED(c.answer)) {
    // An accepted URL is read back as it was written; "FILE:" in capitals is not changed to lower
    // case.
    EXPECT_EQ(bstr_view(read.get()), c.url);
  } else {
    EXPECT_EQ(bstr_view(read.get()), u"data:image/png;base64,AAAA");
    // The whole message is compared, including the refused URL it quotes. A bare path gets the
    // same answer as http, although it names a local file.
    EXPECT_EQ(take_error().description, u"put_URL: \"" + std::u16string(c.url) +
                                            u"\" is neither a file: nor a data: URL (nothing is fetched from a network)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SealUrl,
    ::testing::Values(url_case{"file_url", u"file:///usr/share/seal.png", S_OK},
                      url_case{"scheme_in_capitals", u"FILE:///seal.png", S_OK},
                      url_case{"data_url", u"data:image/png;base64,iVBORw0KGgo=", S_OK},
                      url_case{"empty_means_none", u"", S_OK},
                      url_case{"http_refused", u"http://example.com/seal.png", E_INVALIDARG},
                      url_case{"https_refused", u"https://example.com/seal.png", E_INVALIDARG},
                      url_case{"bare_path_refused", u"/usr/share/seal.png", E_INVALIDARG}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(SealSettings, EachSealHasAnIdentifierOfItsOwn) {
  auto first = signature_module().create<IeSeal2>(CLSID_eSeal);
  auto second = signature_module().create<IeSeal2>(CLSID_eSeal);
  ASSERT_TRUE(first && second);
  bstr a, b;
  ASSERT_EQ(first->get_Id(a.put()), S_OK);
  ASSERT_EQ(second->get_Id(b.put()), S_OK);
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(SysStringLen(a.get()), 38u);  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
  EXPECT_NE(bstr_view(a.get()), bstr_view(b.get()));
}

TEST(SealSettings, SettingsByNameInTheirOwnTypes) {
  auto seal = signature_module().create<IeSeal2>(CLSID_eSeal);
  ASSERT_TRUE(seal);
  bstr name(u"transparency");
  // A plain VARIANT is enough because it holds a number and owns nothing that would need clearing.
  VARIANT value{};
  V_VT(&value) = VT_I4;
  V_I4(&value) = 30;
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(seal->SetProperty(name.get(), value, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  variant read;
  ASSERT_EQ(seal->GetProperty(name.get(), read.get()), S_OK);
  // The value went in as VT_I4 and comes out as VT_I2: it is converted to the setting's own type,
  // not kept as the caller passed it.
  EXPECT_EQ(V_VT(read.get()), VT_I2);
  EXPECT_EQ(V_I2(read.get()), 30);

  bstr id(u"Id");
  // Set to true beforehand, so the check below shows that a failing SetProperty writes false and
  // does not leave the output alone.
  done = VARIANT_TRUE;
  // The identifier can be read through get_Id but not set by name.
  EXPECT_EQ(seal->SetProperty(id.get(), value, &done), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_EQ(take_error().description, u"SetProperty: the property \"Id\" cannot be written");
}

}  // namespace
