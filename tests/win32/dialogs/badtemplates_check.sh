#!/bin/bash
# After badtemplates.exe (QIN_LOG_LEVEL=5): why each damaged template was
# refused, which items were left out, and that huge ones were drawn in
# part.
# Usage: badtemplates_check.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
. "$(dirname "$0")/../include/logcheck.sh"
expect count "the dialog '#300' is damaged: item 1 of 5 runs past the end of the template"
expect title "the dialog '#301' is damaged: the menu, class or title runs past the end of the template"
expect item-class "the dialog '#302' is damaged: the class or title of item 0 runs past the end of the template"
expect creation-data "the dialog '#303' is damaged: the creation data of item 0 runs past the end of the template"
expect header "the dialog '#304' is damaged: the header runs past the end of the template"
expect menu "Menu creation not supported in CreateDialogFromTemplate. Add it when you need it."
expect unknown-ordinal "Unknown built-in class id: 153"
expect list-box "Dialog item 0 (class 'ListBox') cannot be made: it is left out"
expect missing "DialogBoxParamA: no dialog resource '#399'"
expect modeless "CreateDialogParamA( hInstance = 0x"
expect huge-control "A control of 65534x65556 pixels is drawn only in its top left 16384x1024"
expect huge-window "of 65534x4074 pixels shows only its top left part, the largest a view takes"
exit $failed
