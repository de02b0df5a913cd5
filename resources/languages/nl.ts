<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Zoeken naar updates...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Zoeken naar updates</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Bezig met downloaden...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Resterende tijd</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>U gebruikt al de nieuwste versie</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Doorgaan</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Huidige versie</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Downloaden voltooid!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Downloaden mislukt!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Het updatepakket kon niet worden geverifieerd.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Er is onvoldoende vrije schijfruimte.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Er wordt al een andere update van dit product uitgevoerd.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>De update kan niet veilig worden bewaard in %1: die is van een andere gebruiker of een andere gebruiker kan die wijzigen.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Het installatieprogramma kon niet worden gestart.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>De updateserver heeft de update niet volledig beschreven.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Voor de installatie moet het programma opnieuw worden gestart. Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Controleer of uw netwerkverbinding werkt en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Opnieuw</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Controleren op updates mislukt!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Afsluiten</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Er is een nieuwe versie beschikbaar.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Sluiten</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Release-opmerkingen</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Publicatiedatum</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Software-update</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Bijwerken</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versie</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minuten</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 seconden</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minuut</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 seconde</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>ongeveer %1 uur</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>ongeveer een uur</translation>
    </message>
</context>
</TS>
