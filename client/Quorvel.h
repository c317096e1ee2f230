// The Quorvel client in one include: start-up and its configuration, the
// page's social, user, chat and login calls, the events raised from page
// messages, payments, cloud saves and dictionaries, the REST backend and
// localization. Installed as <quorvel/Quorvel.h>.
#pragma once

#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/Error.h"
#include "quorvel/client/core/Errors.h"
#include "quorvel/client/core/EventRecords.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/User.h"
#include "quorvel/client/data/Loader.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/localization/Manager.h"
#include "quorvel/client/payments/Payments.h"
