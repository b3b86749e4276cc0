#include "toolkit/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

#include <vector>

#include "foundation/library_notify.h"
#include "toolkit/wx_string_ascii.h"

int get_clipboard_data(wxString &out, int *cut) {
  if (cut) *cut = 0;
  wxLogNull quiet;
  wxClipboard *clipboard = wxClipboard::Get();
  if (!clipboard->Open()) {
    if (debug_level > 1) debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
    return 0;
  }
  clipboard->UsePrimarySelection(true);
  if (!clipboard->IsSupported(wxDF_TEXT)) {
    clipboard->Close();
    return 0;
  }
  wxTextDataObject data;
  clipboard->GetData(data);
  clipboard->Close();
  std::vector<char> buffer(VESK_CLIPBOARD_BYTES);
  wxstring_to_ascii_buffer(data.GetText(), buffer.data(), VESK_CLIPBOARD_BYTES, cut);
  out = wxString::FromAscii(buffer.data());
  return 1;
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
