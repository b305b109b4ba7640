# Host names of the account service. They are build configuration; the environment
# variables QV_CHECK_HOST, QV_FALLBACK_HOST, QV_ACCOUNT_HOST, QV_BANNER_HOST and QV_NOTICE_HOST
# override them at run time. The ports (8006, 8005) are fixed by the service.
set(QV_CHECK_HOST "check.qivora.net" CACHE STRING "Host of the net check (port 8006)")
set(QV_FALLBACK_HOST "backup.qivora.net" CACHE STRING "Fallback host of the net check (port 8005)")
set(QV_ACCOUNT_HOST "user.qivora.net" CACHE STRING "Account host used before sign-in (port 8006)")
set(QV_BANNER_HOST "www.qivora.net" CACHE STRING "Host of the banner page (port 8006)")
set(QV_NOTICE_HOST "notice.qivora.net" CACHE STRING "Host of the notice page (port 8006)")
set(QV_TOPUP_SITE "http://www.qivora.net" CACHE STRING "Site of the official top-up page")
set(QV_CONTACT_URL "http://www.qivora.net/contact.htm" CACHE STRING "Customer-service contact link")
