<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>مجموعة أدوات Lumora</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>جارٍ البحث عن تحديثات...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>جارٍ البحث عن تحديثات</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>جارٍ التنزيل...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>الوقت المتبقي</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>RTL</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>أنت تستخدم أحدث إصدار بالفعل</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>متابعة</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>الإصدار الحالي</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>اكتمل التنزيل!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>فشل التنزيل!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>تعذّر التحقق من حزمة التحديث.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>لا توجد مساحة كافية على القرص.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>يجري الآن تحديث آخر لهذا المنتج.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>لا يمكن حفظ التحديث بأمان في %1: فهو ملك لمستخدم آخر أو يستطيع مستخدم آخر تغييره.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>تعذّر بدء تشغيل برنامج التثبيت.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>لم يصف خادم التحديث التحديث وصفًا كاملًا.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>يتطلب التثبيت إعادة تشغيل البرنامج. هل تريد المتابعة؟</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>تأكد من أن اتصال الشبكة يعمل، ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>فشل التحقق من وجود تحديثات!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>الرئيسية</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>يتوفر إصدار جديد.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>ملاحظات الإصدار</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>تاريخ الإصدار</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>تحديث البرنامج</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>الإصدار</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 د</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 ث</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>دقيقة واحدة</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>ثانية واحدة</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>حوالي %1 س</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>حوالي ساعة واحدة</translation>
    </message>
</context>
</TS>
