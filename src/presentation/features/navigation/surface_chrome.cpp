/*
 * Holds the fixed tables behind the command palette, the navigation rail and the patient profile's
 * tiles, and turns them into lists for one member in one language. Each builder walks its table
 * from top to bottom, drops the rows that the access object or a row's own condition refuses, and
 * picks the English or Persian label. Rows name a surface by id, and its path comes from the
 * surface registry through surfaceRoute, so paths are seldom written here. The tables are
 * constants and each call builds a new list, so a change of access or language shows only after
 * the caller asks again.
 */
#include "presentation/features/navigation/surface_chrome.h"

#include "data/access/access.h"
#include "domain/access/app_surface.h"

#include <array>
#include <initializer_list>
#include <span>

namespace qiv {

namespace {

using I = AppIconKind;

// A search word: the same in both languages, or one word per language.
struct Word {
  // Used in both languages when fa is null, so it may itself hold a Persian word, as {u"دستگاه"}
  // does.
  const char16_t* en;
  const char16_t* fa = nullptr;
  // {u"AI", u"هوش مصنوعی"} gives one of the two by language, while {u"ai"} gives "ai" in both.
  QString in(bool persian) const { return QString::fromUtf16(persian && fa ? fa : en); }
};
using Words = std::span<const Word>;

// Entries without a pair go into the command in either language, so the Persian words are also
// there while the interface is English.
constexpr Word kwDevices[] = {{u"device"}, {u"devices"}, {u"phone"},  {u"laptop"},        {u"revoke"},   {u"sign out"},
                              {u"دستگاه"}, {u"گوشی"},    {u"موبایل"}, {u"لپ‌تاپ"}, {u"کامپیوتر"}, {u"خروج"}};
constexpr Word kwSensorSetup[] = {{u"sensor"},    {u"driver"}, {u"twain"},   {u"dicom"},  {u"setup"},
                                  {u"xray"},      {u"x-ray"},  {u"imaging"}, {u"device"}, {u"pano"},
                                  {u"scanner"},   {u"سنسور"},  {u"درایور"},  {u"دایکام"}, {u"رادیوگرافی"},
                                  {u"پانورامیک"}, {u"اسکنر"},  {u"فسفرپلیت"}};
constexpr Word kwAi[] = {{u"ai"}, {u"AI", u"هوش مصنوعی"}, {u"analyze"}, {u"scribe"}};
constexpr Word kwAiRadiograph[] = {{u"ai"}, {u"radiograph"}, {u"xray"}, {u"x-ray"}, {u"Radiology", u"رادیولوژی"}};
constexpr Word kwMounts[] = {
    {u"mount"}, {u"fmx"}, {u"bitewing"}, {u"radiograph"}, {u"xray"}, {u"x-ray"}, {u"Radiology", u"رادیولوژی"}};
constexpr Word kwAiAnalyze[] = {{u"ai"}, {u"analyze"}, {u"AI", u"هوش مصنوعی"}};
// These are pairs, so a command gets just the phrase of the interface language. Both follow-up
// rows of kPalette share the list.
constexpr Word kwFollowUps[] = {{u"Call patients", u"تماس با بیماران"},
                                {u"Unfinished treatment", u"درمان نیمه‌تمام"},
                                {u"Missed visit", u"نوبت ازدست‌رفته"}};
constexpr Word kwRecalls[] = {{u"Recalls due", u"موعد مراجعه‌ها"}};
constexpr Word kwSchedule[] = {{u"calendar"}, {u"appointment"},     {u"appointments"}, {u"diary"},
                               {u"نوبت"},     {u"نوبت‌ها"}, {u"وقت"},          {u"تقویم"}};
constexpr Word kwBookingLink[] = {{u"booking"}, {u"qr"},     {u"share"}, {u"link"},
                                  {u"online"},  {u"public"}, {u"کیوآر"}, {u"اشتراک‌گذاری"},
                                  {u"آنلاین"},  {u"رزرو"},   {u"لینک"}};
constexpr Word kwReminders[] = {{u"sms"},   {u"text message"},       {u"reminder"},
                                {u"پیامک"}, {u"اس‌ام‌اس"}, {u"یادآوری"}};
constexpr Word kwCommunications[] = {{u"sms"},   {u"email"}, {u"message"}, {u"messages"},
                                     {u"پیامک"}, {u"ایمیل"}, {u"پیام"}};
constexpr Word kwInventory[] = {{u"stock"}, {u"supplies"}, {u"materials"}, {u"reorder"}, {u"موجودی"},
                                {u"کالا"},  {u"مواد"},     {u"ملزومات"},   {u"سفارش"}};
// The last pair holds several words in one string; it is passed on as a single keyword and is not
// split here.
constexpr Word kwImport[] = {{u"csv"},         {u"migrate"},
                             {u"spreadsheet"}, {u"excel"},
                             {u"xlsx"},        {u"Excel spreadsheet xlsx", u"اکسل، فایل بیماران، انتقال بیماران"}};
// Repeats the titles of two other palette rows, "Provider production" and "Reports", so that "My
// production" carries their names too.
constexpr Word kwMyProduction[] = {{u"Provider production", u"کارکرد درمانگران"}, {u"Reports", u"گزارش‌ها"}};
constexpr Word kwArAging[] = {{u"Reports", u"گزارش‌ها"},
                              {u"aging"},
                              {u"receivable"},
                              {u"receivables"},
                              {u"balances"},
                              {u"owed"},
                              {u"debt"},
                              {u"مطالبات"},
                              {u"بدهی"},
                              {u"بدهکار"},
                              {u"مانده"}};
// Shared by the report rows that have no words of their own. kwMyProduction and kwArAging repeat
// the pair because a row can point at one list only.
constexpr Word kwReport[] = {{u"Reports", u"گزارش‌ها"}};
constexpr Word kwTeam[] = {{u"staff"}, {u"users"}, {u"members"}, {u"employees"}, {u"کارکنان"},
                           {u"پرسنل"}, {u"کاربر"}, {u"کاربران"}, {u"همکاران"}};
constexpr Word kwRoles[] = {{u"roles"}, {u"permissions"}, {u"access"}, {u"Team", u"تیم"}};
constexpr Word kwForms[] = {{u"form"},      {u"forms"},  {u"consent"}, {u"admission"},
                            {u"agreement"}, {u"policy"}, {u"release"}, {u"Forms", u"فرم‌ها"}};
constexpr Word kwPatientMessages[] = {
    {u"sms"}, {u"reminders"}, {u"recall"}, {u"Automatic messages", u"پیام‌های خودکار"}};
constexpr Word kwInsuranceReceivables[] = {{u"insurance"}, {u"receivable"}, {u"aging"}, {u"ar"},
                                           {u"مطالبات"},   {u"بیمه"},       {u"طلب"},   {u"بیمه‌گر"}};
constexpr Word kwInsuranceContracts[] = {{u"insurance"}, {u"payer"},   {u"contract"}, {u"franchise"},
                                         {u"بیمه"},      {u"قرارداد"}, {u"فرانشیز"}};
// Not the bare "نسخه": in a dental clinic's Persian it is a prescription first.
constexpr Word kwAppVersion[] = {{u"update"},    {u"updates"}, {u"upgrade"},
                                 {u"version"},   {u"about"},   {u"به‌روزرسانی"},
                                 {u"بروزرسانی"}, {u"ارتقا"}};
// The bare "نسخه" belongs here, which is why kwAppVersion does without it.
constexpr Word kwPrescriptions[] = {{u"prescription"}, {u"prescriptions"}, {u"rx"},   {u"drug"},
                                    {u"medication"},   {u"نسخه"},          {u"دارو"}, {u"نسخه‌ها"}};
constexpr Word kwLanguageDisplay[] = {{u"language"}, {u"persian"}, {u"farsi"},     {u"english"}, {u"theme"},
                                      {u"dark"},     {u"light"},   {u"text size"}, {u"زبان"},    {u"فارسی"},
                                      {u"انگلیسی"},  {u"تم"},      {u"تیره"},      {u"روشن"},    {u"اندازهٔ متن"}};
constexpr Word kwExportData[] = {
    {u"backup"}, {u"export"},        {u"download data"}, {u"پشتیبان"}, {u"پشتیبان‌گیری"},
    {u"خروجی"},  {u"دانلود اطلاعات"}};
constexpr Word kwHelp[] = {{u"help"},     {u"support"}, {u"contact"}, {u"whatsapp"},        {u"problem"}, {u"راهنما"},
                           {u"پشتیبانی"}, {u"تماس"},    {u"واتساپ"},  {u"واتس‌اپ"}, {u"مشکل"}};
constexpr Word kwHelpGuides[] = {{u"help"},   {u"how to"}, {u"guide"}, {u"manual"}, {u"faq"},
                                 {u"راهنما"}, {u"آموزش"},  {u"مقاله"}, {u"چطور"}};

// One row of the palette. The fields are filled by position and the optional ones come last, so a
// row that sets query must spell out keywords and aiTool before it, as "Add a follow-up" does.
struct PaletteEntry {
  // Handed on as the command's id and not read as a path here:
  // "nav:/admin/clinic?section=preferences" opens "/admin/clinic/help". It tells apart rows that
  // share a surface.
  const char* id;
  // Decides whether the member sees the row and, when route is null, where it leads. Several rows
  // may name the same surface.
  const char* surfaceId;
  I icon;
  const char16_t* en;
  const char16_t* fa;
  // A span owns nothing. The lists it points at are constants at namespace scope and live as long
  // as the program; a temporary list would leave it dangling.
  Words keywords = {};
  // paletteFor leaves out rows with true, whatever the member's access is.
  bool aiTool = false;
  // Written without the "?", which paletteFor adds. It is not looked at when route is set.
  const char* query = nullptr;
  // A complete location that replaces the surface's path, for a row that opens one place inside a
  // surface. Access is still judged by surfaceId.
  const char* route = nullptr;
  // An extra condition on top of access: the member must be an admin and also be allowed to see
  // the surface.
  bool adminOnly = false;
};

// Commands come out in the order of these rows. The array's size follows from the list, so a new
// row needs no count changed, but its surfaceId must be in the registry: an unknown id that passes
// the access check would lead to "/home".
const std::array kPalette{
    PaletteEntry{"nav:/home", "home", I::home, u"Home", u"خانه"},
    PaletteEntry{"nav:/admin/devices", "admin.devices", I::lockOutline, u"Devices", u"دستگاه‌ها", kwDevices},
    PaletteEntry{"nav:/radiology-setup", "radiology.setup", I::download, u"Set up an imaging device",
                 u"راه‌اندازی دستگاه تصویربرداری", kwSensorSetup},
    PaletteEntry{"nav:/triage", "triage", I::flag, u"Worklist", u"فهرست کارها"},
    PaletteEntry{"nav:/today", "today", I::eventAvailable, u"Today", u"امروز"},
    PaletteEntry{"nav:/board", "board", I::repeat, u"Flow board", u"تابلوی جریان"},
    PaletteEntry{"nav:/ai", "ai.hub", I::sparkle, u"AI tools", u"ابزارهای هوش مصنوعی", kwAi},
    PaletteEntry{"nav:/ai/radiograph", "radiology", I::sparkle, u"Analyze with AI", u"تحلیل با هوش مصنوعی",
                 kwAiRadiograph, true},
    PaletteEntry{"nav:/radiology/mounts", "radiology.mounts", I::copy, u"Mounts", u"مونتاژ فیلم‌ها",
                 kwMounts},
    PaletteEntry{"nav:/pathology", "pathology", I::sparkle, u"Pathology", u"پاتولوژی", kwAiAnalyze, true},
    PaletteEntry{"nav:/etiology", "etiology", I::sparkle, u"Etiology", u"علت‌شناسی", kwAiAnalyze, true},
    PaletteEntry{"nav:/pathology/history", "pathology.history", I::info, u"Pathology history", u"تاریخچهٔ پاتولوژی",
                 kwAiAnalyze},
    PaletteEntry{"nav:/etiology/history", "etiology.history", I::info, u"Etiology history", u"تاریخچهٔ عوامل بیماری",
                 kwAiAnalyze},
    PaletteEntry{"nav:/follow-ups", "followUps", I::flag, u"Follow-ups", u"پیگیری‌ها", kwFollowUps},
    PaletteEntry{"nav:/follow-ups?new=1", "followUps", I::add, u"Add a follow-up", u"افزودن پیگیری", kwFollowUps, false,
                 "new=1"},
    PaletteEntry{"nav:/recalls", "recalls", I::repeat, u"Recalls", u"یادآوری مراجعه", kwRecalls},
    PaletteEntry{"nav:/reactivation", "reactivation", I::refresh, u"Reactivation", u"بازگرداندن بیمار"},
    PaletteEntry{"nav:/confirmations", "confirmations", I::check, u"Confirmations", u"تأیید نوبت‌ها"},
    PaletteEntry{"nav:/birthdays", "birthdays", I::sparkle, u"Birthdays", u"تولدها"},
    PaletteEntry{"nav:/lab-cases-due", "lab.casesDue", I::eventAvailable, u"Lab cases due back",
                 u"موعد برگشت از لابراتوار"},
    PaletteEntry{"nav:/patients", "patients", I::search, u"View patients", u"مشاهدهٔ بیماران"},
    PaletteEntry{"nav:/patients/new", "patients.new", I::add, u"Add patient", u"افزودن بیمار"},
    PaletteEntry{"nav:/schedule", "schedule", I::eventAvailable, u"View Schedule", u"دیدن برنامه", kwSchedule},
    PaletteEntry{"nav:/waitlist", "waitlist", I::repeat, u"Waitlist", u"فهرست انتظار"},
    PaletteEntry{"nav:/booking-link", "bookingLink", I::openInNew, u"Booking link", u"لینک نوبت‌دهی",
                 kwBookingLink},
    PaletteEntry{"nav:/reminders", "reminders", I::info, u"Reminders", u"یادآوری‌ها", kwReminders},
    PaletteEntry{"nav:/communications", "communications", I::info, u"Communication log", u"گزارش ارتباطات",
                 kwCommunications},
    PaletteEntry{"nav:/lab-cases", "lab.cases", I::flag, u"Lab Cases", u"کارهای لابراتوار"},
    PaletteEntry{"nav:/inventory", "inventory", I::copy, u"Inventory", u"انبار", kwInventory},
    PaletteEntry{"nav:/patients/import", "patients.import", I::download, u"Import patients", u"وارد کردن بیماران",
                 kwImport},
    PaletteEntry{"nav:/reporting", "reporting", I::currency, u"Practice Dashboard", u"داشبورد مطب"},
    PaletteEntry{"nav:/reports", "reports", I::currency, u"Reports", u"گزارش‌ها"},
    PaletteEntry{"nav:/reports/mine", "reports.mine", I::currency, u"My production", u"کارکرد من", kwMyProduction},
    PaletteEntry{"nav:/reports/ar-aging", "reports.arAging", I::currency, u"Accounts receivable aging",
                 u"تحلیل سنی مطالبات", kwArAging},
    PaletteEntry{"nav:/reports/daily-production", "reports.dailyProduction", I::currency, u"Daily production",
                 u"کارکرد روزانه", kwReport},
    PaletteEntry{"nav:/reports/appointments-by-provider", "reports.providerUtilization", I::currency,
                 u"Appointments by provider", u"نوبت‌های درمانگران", kwReport},
    PaletteEntry{"nav:/reports/provider-production", "reports.providerProduction", I::currency, u"Provider production",
                 u"کارکرد درمانگران", kwReport},
    PaletteEntry{"nav:/reports/production-by-procedure", "reports.productionByProcedure", I::currency,
                 u"Production by procedure", u"کارکرد به تفکیک خدمت", kwReport},
    PaletteEntry{"nav:/reports/appointment-outcomes", "reports.appointmentOutcomes", I::currency,
                 u"Appointment outcomes", u"نتایج نوبت‌ها", kwReport},
    PaletteEntry{"nav:/reports/recall-effectiveness", "reports.recallEffectiveness", I::currency,
                 u"Recall effectiveness", u"اثربخشی یادآوری مراجعه", kwReport},
    PaletteEntry{"nav:/reports/inventory-usage", "reports.inventoryUsage", I::currency, u"Inventory usage",
                 u"مصرف انبار", kwReport},
    PaletteEntry{"nav:/reports/case-acceptance", "reports.caseAcceptance", I::currency, u"Case acceptance",
                 u"پذیرش طرح درمان", kwReport},
    PaletteEntry{"nav:/reports/referral-sources", "reports.referralSources", I::currency, u"Referral sources",
                 u"نحوهٔ آشنایی بیماران", kwReport},
    PaletteEntry{"nav:/reports/patient-tags", "reports.patientTags", I::currency, u"Patients by tag",
                 u"بیماران بر اساس برچسب", kwReport},
    PaletteEntry{"nav:/reports/interview-usage", "reports.interviewUsage", I::currency, u"Pre-visit interviews",
                 u"مصاحبه‌های پیش از ویزیت", kwReport},
    PaletteEntry{"nav:/providers", "providers", I::info, u"Providers", u"درمانگران"},
    PaletteEntry{"nav:/audit", "audit", I::info, u"Audit log", u"گزارش فعالیت"},
    PaletteEntry{"nav:/admin/team", "admin.team", I::info, u"Team", u"تیم", kwTeam},
    PaletteEntry{"nav:/admin/roles", "admin.roles", I::lockOutline, u"Roles & permissions",
                 u"نقش‌ها و دسترسی‌ها", kwRoles},
    PaletteEntry{"nav:/admin/services", "admin.services", I::currency, u"Services & fees",
                 u"خدمات و تعرفه‌ها"},
    PaletteEntry{"nav:/admin/forms", "admin.forms", I::copy, u"Form templates", u"قالب‌های فرم", kwForms},
    PaletteEntry{"nav:/admin/appointment-types", "admin.appointmentTypes", I::eventAvailable, u"Appointment types",
                 u"انواع نوبت"},
    PaletteEntry{"nav:/admin/interview", "admin.interview", I::info, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت"},
    PaletteEntry{"nav:/admin/messages", "admin.messages", I::info, u"Patient messages", u"پیام به بیماران",
                 kwPatientMessages},
    PaletteEntry{"nav:/interview-check-in", "interviews.checkIn", I::openInNew,
                 u"Open the waiting-room check-in tablet", u"باز کردن تبلت پذیرش اتاق انتظار"},
    PaletteEntry{"nav:/reporting/insurance", "reporting.insurance", I::currency, u"Insurance receivables",
                 u"طلب از بیمه‌گرها", kwInsuranceReceivables},
    PaletteEntry{"nav:/admin/insurance", "admin.insurance", I::currency, u"Insurance contracts", u"قراردادهای بیمه",
                 kwInsuranceContracts},
    PaletteEntry{"nav:/admin/clinic", "admin.clinic", I::info, u"Settings", u"تنظیمات"},
    PaletteEntry{"nav:/admin/clinic/display", "admin.clinic", I::sparkle, u"Language & display", u"زبان و نمایش",
                 kwLanguageDisplay},
    PaletteEntry{"nav:/prescriptions/orphaned", "prescriptions.orphaned", I::copy, u"Unsigned prescriptions",
                 u"نسخه‌های امضانشده", kwPrescriptions},
    PaletteEntry{"nav:/admin/clinic?section=preferences", "admin.clinic", I::refresh, u"App version", u"نسخهٔ برنامه",
                 kwAppVersion, false, nullptr, "/admin/clinic/help"},
    PaletteEntry{"nav:/admin/clinic?section=dataAndAccount", "admin.clinic", I::download, u"Export clinic data",
                 u"خروجی داده‌های مطب", kwExportData, false, nullptr, "/admin/clinic/data", true},
    PaletteEntry{"nav:/help", "help", I::info, u"Help & support", u"راهنما و پشتیبانی", kwHelp},
    PaletteEntry{"nav:/help/guides", "help.guides", I::info, u"Help articles", u"مقاله‌های راهنما",
                 kwHelpGuides},
};

// One row of the rail. Its labels are kept apart from the palette's on purpose of wording: "today"
// reads "Today board" here and "Today" there, so a renamed page may need both tables changed.
struct RailEntry {
  // Also read by isRailSurface, so adding or removing a row changes the isRailDestination mark of
  // palette commands as well.
  const char* surfaceId;
  I icon;
  const char16_t* en;
  const char16_t* fa;
};

// railFor keeps this order but skips hidden rows, so an index from railSelectedIndex counts in the
// filtered list and not in this table. Without "today", "followUps" moves from 2 to 1.
const std::array kRail{
    RailEntry{"home", I::home, u"Home", u"خانه"},
    RailEntry{"today", I::eventAvailable, u"Today board", u"برد امروز"},
    RailEntry{"followUps", I::checklist, u"Follow-ups", u"پیگیری‌ها"},
    RailEntry{"schedule", I::eventAvailable, u"Schedule", u"زمان‌بندی"},
    RailEntry{"patients", I::search, u"Patients", u"بیماران"},
    RailEntry{"lab.cases", I::flag, u"Lab Cases", u"کارهای لابراتوار"},
    RailEntry{"inventory", I::copy, u"Inventory", u"انبار"},
    RailEntry{"reports", I::currency, u"Reports", u"گزارش‌ها"},
    RailEntry{"ai.hub", I::sparkle, u"AI", u"هوش مصنوعی"},
};

using S = ProfileSection;
using A = ProfileAction;
using C = Capability;
// One tile of the patient profile. A surface may back several tiles: "patients.notes" is both
// "Clinical notes" and, with a query, "Draft note".
struct TileEntry {
  // Rows of one section need not stand together, since profileTilesFor picks them out by this
  // value.
  S section;
  const char* surfaceId;
  const char16_t* en;
  const char16_t* fa;
  // Copied to the tile for its user to act on; routeFor gives a route whether or not an action is
  // set.
  std::optional<A> action = std::nullopt;
  bool aiTool = false;
  // A permission needed beyond seeing the surface; when unset, no further question is asked.
  std::optional<C> capability = std::nullopt;
  // Written without the "?"; null becomes an empty string in the tile, and routeFor then adds
  // nothing.
  const char* query = nullptr;
};

// Within a section the tiles keep this order. "Clinical problems" and "Pre-visit interviews" stand
// among the administrative rows, yet they come out as the last two clinical tiles.
const std::array kTiles{
    TileEntry{S::primary, "patients.profile", u"Book Appointment", u"ثبت نوبت", A::book},
    TileEntry{S::primary, "patients.chart", u"Tooth chart", u"چارت دندان"},
    TileEntry{S::primary, "patients.ledger", u"Take payment", u"دریافت پرداخت", A::takePayment},
    TileEntry{S::primary, "patients.treatmentPlans", u"Start treatment", u"شروع درمان"},
    TileEntry{S::clinical, "patients.present", u"Present the plan", u"ارائه طرح درمان"},
    TileEntry{S::clinical, "patients.perio", u"Periodontal Charting", u"چارت پریودنتال"},
    TileEntry{S::clinical, "patients.radiology", u"Radiology", u"رادیولوژی"},
    TileEntry{S::clinical, "patients.prescriptions", u"Prescriptions", u"نسخه‌ها"},
    TileEntry{S::clinical, "patients.notes", u"Clinical notes", u"یادداشت‌های بالینی"},
    TileEntry{S::clinical, "patients.timeline", u"Timeline", u"خط زمانی"},
    TileEntry{S::ai, "patients.radiology", u"Analyze X-ray", u"تحلیل رادیوگرافی", std::nullopt, true},
    TileEntry{S::ai, "patients.notes", u"Draft note", u"نگارش یادداشت", std::nullopt, true, C::clinicalChartWrite,
              "new=1"},
    TileEntry{S::ai, "patients.etiology", u"Investigate cause", u"بررسی علت", std::nullopt, true},
    TileEntry{S::ai, "patients.pathology", u"Analyze pathology", u"تحلیل پاتولوژی", std::nullopt, true},
    TileEntry{S::ai, "patients.chart", u"Patient summary", u"خلاصه بیمار", A::aiSummary, true},
    TileEntry{S::administrative, "patients.claims", u"Insurance Claims", u"مطالبات بیمه"},
    TileEntry{S::administrative, "patients.insurance", u"Insurance", u"پوشش بیمه"},
    TileEntry{S::administrative, "patients.paymentRequests", u"Payment requests",
              u"درخواست‌های پرداخت"},
    TileEntry{S::administrative, "patients.reminders", u"Reminders", u"یادآوری‌ها"},
    TileEntry{S::administrative, "patients.forms", u"Forms", u"فرم‌ها"},
    TileEntry{S::administrative, "patients.intake", u"Intake forms", u"فرم‌های پذیرش"},
    TileEntry{S::clinical, "patients.records", u"Clinical problems", u"مسئله‌های بالینی"},
    TileEntry{S::clinical, "patients.interviews", u"Pre-visit interviews",
              u"مصاحبه‌های پیش از ویزیت"},
    TileEntry{S::administrative, "patients.consents", u"Consents", u"رضایت‌نامه‌ها"},
    TileEntry{S::administrative, "patients.family", u"Family", u"خانواده"},
    TileEntry{S::administrative, "patients.communications", u"Communication log", u"گزارش ارتباطات"},
    TileEntry{S::administrative, "patients.followUps", u"Follow-ups", u"پیگیری‌ها"},
    TileEntry{S::administrative, "patients.edit", u"Message choices", u"انتخاب‌های پیام",
              A::messageChoices},
    TileEntry{S::administrative, "patients.documents", u"Documents", u"اسناد"},
};

// Unlike Word::in there is no fallback to English, so a row needs both labels. paletteFor calls it
// a second time with the flag flipped to get the title in the other language.
QString text(const char16_t* en, const char16_t* fa, bool persian) { return QString::fromUtf16(persian ? fa : en); }

// Looks at the table alone and not at access. paletteFor asks after its own canSee check, the same
// one railFor makes, so a true answer there means that this member's rail has the surface.
bool isRailSurface(QStringView surfaceId) {
  for (const RailEntry& r : kRail)
    if (surfaceId == QLatin1String(r.surfaceId)) return true;
  return false;
}

}  // namespace

// The patient is bound here and not when the tile is built, so the same tiles serve for another
// patient. With a path "/patients/:id/notes" and the query "new=1", patient "p7" would give
// "/patients/p7/notes?new=1".
QString ProfileTile::routeFor(const QString& patientId) const {
  QString route = SurfaceChrome::surfaceRoute(surfaceId, patientId);
  // Added last, so that the ":id" replacement works on the path alone.
  if (!query.isEmpty()) route += QLatin1Char('?') + query;
  return route;
}

// Without a patient a ":id" in the path stays as it is, so a caller with a patient's surface has
// to pass the id.
QString SurfaceChrome::surfaceRoute(QStringView surfaceId, const std::optional<QString>& patientId) {
  const AppSurface* surface = SurfaceRegistry::byId(surfaceId);
  // An id the registry does not know leads home instead of giving an empty route.
  QString route = surface ? QString(surface->path) : QStringLiteral("/home");
  if (patientId) {
    // Finds the first placeholder only. The 3 in the replacement is the length of ":id", and a
    // path without one gives -1 and is left unchanged.
    const qsizetype at = route.indexOf(QLatin1String(":id"));
    if (at >= 0) route.replace(at, 3, *patientId);
  }
  return route;
}

// Filters first and builds after, so a refused row costs no strings beyond its surface id. The
// caller says whether the member is an admin; it is not worked out from access here.
QList<PaletteCommandData> SurfaceChrome::paletteFor(const Access& access, bool persian, bool isAdmin) {
  QList<PaletteCommandData> out;
  // The full table is the upper bound, so the list does not have to grow while it is filled.
  out.reserve(qsizetype(kPalette.size()));
  for (const PaletteEntry& e : kPalette) {
    if (e.adminOnly && !isAdmin) continue;
    if (e.aiTool) continue;
    const QString surfaceId = QString::fromLatin1(e.surfaceId);
    // Judged by surface, so rows that share one, such as "Follow-ups" and "Add a follow-up",
    // appear or vanish together.
    if (!access.canSee(surfaceId)) continue;
    PaletteCommandData command;
    command.id = QString::fromLatin1(e.id);
    command.icon = e.icon;
    command.title = text(e.en, e.fa, persian);
    // A row's own route wins over the surface's path, and its query is then not added.
    if (e.route) {
      command.route = QString::fromLatin1(e.route);
    } else {
      // No patient is passed, so palette rows should name surfaces whose path has no ":id"; the
      // placeholder would otherwise stay in the command's route.
      command.route = surfaceRoute(surfaceId);
      if (e.query) command.route += QLatin1Char('?') + QLatin1String(e.query);
    }
    // Copied into the command as strings, so the result does not depend on the tables' spans.
    for (const Word& w : e.keywords) command.keywords.append(w.in(persian));
    // Adds the title in the language not shown: in the Persian interface "یادآوری مراجعه" also
    // carries "Recalls". The shown title is already in command.title.
    command.keywords.append(text(e.en, e.fa, !persian));
    // A row with its own route or query leads to a particular place, so it does not count as the
    // rail's destination: "Follow-ups" is marked, "Add a follow-up" is not, though both name the
    // same surface.
    command.isRailDestination = !e.route && !e.query && isRailSurface(surfaceId);
    out.append(std::move(command));
  }
  return out;
}

// Gives the list that railSelectedIndex searches, so the routes here and the location must have
// the same form. If no surface is visible the list is empty and that search returns -1.
QList<NavDestination> SurfaceChrome::railFor(const Access& access, bool persian) {
  QList<NavDestination> out;
  for (const RailEntry& r : kRail) {
    const QString surfaceId = QString::fromLatin1(r.surfaceId);
    if (!access.canSee(surfaceId)) continue;
    // Filled by position: icon, label, route. No patient is passed, so rail surfaces need paths
    // without ":id".
    out.append({r.icon, text(r.en, r.fa, persian), surfaceRoute(surfaceId)});
  }
  return out;
}

// Builds one section per call; a page with several sections calls it once for each. A section with
// no permitted tile gives an empty list.
QList<ProfileTile> SurfaceChrome::profileTilesFor(const Access& access, ProfileSection section, bool persian,
                                                  const std::function<bool(Capability)>& allows) {
  QList<ProfileTile> out;
  for (const TileEntry& t : kTiles) {
    if (t.section != section) continue;
    const QString surfaceId = QString::fromLatin1(t.surfaceId);
    // Tiles ask canSeeAnyScope where the palette and the rail ask canSee, so a surface's answer
    // here may differ from theirs.
    if (!access.canSeeAnyScope(surfaceId)) continue;
    if (t.aiTool) continue;
    // A missing allows function counts as a refusal: a tile that needs a capability is then
    // hidden, while tiles without one are unaffected.
    if (t.capability && !(allows && allows(*t.capability))) continue;
    // Filled by position, so the order must match ProfileTile's fields. No route is stored;
    // routeFor works it out later from the surface id and query.
    out.append({t.section, surfaceId, text(t.en, t.fa, persian), t.action, t.aiTool, t.capability,
                t.query ? QString::fromLatin1(t.query) : QString()});
  }
  return out;
}

}  // namespace qiv
