#include "toolkit/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

#include <cstdio>
#include <vector>

#include "foundation/library_notify.h"
#include "toolkit/selection_text.h"
#include "toolkit/wx_string_ascii.h"

namespace {

void set_reason(char *reason, int reason_size, const char *text) {
  if (reason && reason_size > 0) snprintf(reason, size_t(reason_size), "%s", text);
}

}  // namespace

int get_clipboard_data(wxString &out, int *cut, char *reason, int reason_size) {
  if (cut) *cut = 0;
  wxLogNull quiet;
  wxClipboard *clipboard = wxClipboard::Get();
  if (!clipboard->Open()) {
    if (debug_level > 1) debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
    set_reason(reason, reason_size, "the selection could not be opened");
    return 0;
  }
  clipboard->UsePrimarySelection(true);
  // The bytes are taken as they are and converted here: the GUI library would read STRING in
  // the locale's encoding (or not at all), and a selection may offer UTF8_STRING alone.
  struct text_form {
    wxDataFormatId format;
    selection_text_form form;
  };
  static const text_form forms[] = {{wxDF_UNICODETEXT, SELECTION_TEXT_UTF8},
                                    {wxDF_TEXT, SELECTION_TEXT_LATIN1}};
  int offered = 0;
  for (const text_form &f : forms) {
    const wxDataFormat format(f.format);
    if (!clipboard->IsSupported(format)) continue;
    offered = 1;
    wxCustomDataObject data(format);
    if (!clipboard->GetData(data)) continue;
    clipboard->Close();
    std::vector<char> buffer(VESK_CLIPBOARD_BYTES);
    selection_text_to_ascii(static_cast<const char *>(data.GetData()), data.GetSize(), f.form,
                            buffer.data(), VESK_CLIPBOARD_BYTES, cut);
    out = wxString::FromAscii(buffer.data());
    return 1;
  }
  clipboard->Close();
  set_reason(reason, reason_size,
             offered ? "the selected text could not be read" : "no text is selected");
  return 0;
}

void set_clipboard_data(const wxString &text) {
  std::vector<char> buffer(VESK_CLIPBOARD_BYTES);
  wxstring_to_ascii_buffer(text, buffer.data(), VESK_CLIPBOARD_BYTES);
  const wxString ascii = wxString::FromAscii(buffer.data());
  wxLogNull quiet;
  wxClipboard *clipboard = wxClipboard::Get();
  if (!clipboard->Open()) {
    if (debug_level > 1) debug_printf("Error in set_clipboard_data(), unable to open clipboard.\n");
    return;
  }
  clipboard->UsePrimarySelection(true);
  clipboard->SetData(new wxTextDataObject(ascii));
  clipboard->Close();
}
