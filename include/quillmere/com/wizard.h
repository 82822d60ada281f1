// The wizard library's classes: WizCtl, InputObj and ObjectOptions, with
// their CLSIDs and interfaces, and the events interface _IWizCtlEvents
// (namespace QmWizCOMLib).
#pragma once
#include "quillmere/com/wizctl_events.h"
#include "quillmere/com/wizctl.h"
#include "quillmere/com/input_obj.h"
#include "quillmere/com/object_options.h"
