<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CGridCtrl</name>
    <message>
        <source>The selection spans %1 rows: the first %2 rows are copied. Export (Ctrl+S) writes the whole table.</source>
        <translation>La sélection compte %1 lignes : les %2 premières lignes sont copiées. Exporter (Ctrl+S) écrit toute la table.</translation>
    </message>
</context>
<context>
    <name>accessible</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Statements executed</source>
        <translation>Requêtes exécutées</translation>
    </message>
    <message>
        <source>Failed statements</source>
        <translation>Requêtes en échec</translation>
    </message>
    <message>
        <source>Main screen</source>
        <translation>Écran principal</translation>
    </message>
</context>
<context>
    <name>alarms</name>
    <message>
        <source>%1 is too long: a duration is at most 100000 hours.</source>
        <translation>%1 est trop long : une durée ne dépasse pas 100000 heures.</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>Stamps are %1 ahead of the server&apos;s clock: check the stamps&apos; time zone</source>
        <translation>Les horodatages sont en avance de %1 sur l&apos;horloge du serveur : vérifiez le fuseau des horodatages</translation>
    </message>
    <message>
        <source>The server&apos;s clock is %1 behind this workstation&apos;s: check the stamps&apos; time zone</source>
        <translation>L&apos;horloge du serveur retarde de %1 sur celle de ce poste : vérifiez le fuseau des horodatages</translation>
    </message>
    <message>
        <source>The server&apos;s clock is %1 ahead of this workstation&apos;s: check the stamps&apos; time zone</source>
        <translation>L&apos;horloge du serveur avance de %1 sur celle de ce poste : vérifiez le fuseau des horodatages</translation>
    </message>
    <message>
        <source>the server&apos;s clock could not be read</source>
        <translation>l&apos;horloge du serveur n&apos;a pas pu être lue</translation>
    </message>
    <message>
        <source>Unknown stamps&apos; time zone &quot;%1&quot;: this workstation&apos;s zone (%2) is used</source>
        <translation>Fuseau des horodatages « %1 » inconnu : le fuseau de ce poste (%2) est utilisé</translation>
    </message>
    <message>
        <source>Stamps&apos; time: the server&apos;s clock</source>
        <translation>Heure des horodatages : l&apos;horloge du serveur</translation>
    </message>
    <message>
        <source>Stamps&apos; time: %1</source>
        <translation>Heure des horodatages : %1</translation>
    </message>
    <message>
        <source>Replica %1 behind since %2: late tests may be missing</source>
        <translation>Réplique en retard de %1 depuis %2 : des analyses en retard peuvent manquer</translation>
    </message>
    <message>
        <source>Replica not replicating since %1: late tests may be missing</source>
        <translation>Réplique arrêtée depuis %1 : des analyses en retard peuvent manquer</translation>
    </message>
    <message>
        <source> (%1 h %2 min ago)</source>
        <translation> (il y a %1 h %2 min)</translation>
    </message>
    <message>
        <source> (%1 min ago)</source>
        <translation> (il y a %1 min)</translation>
    </message>
    <message>
        <source>Stamps&apos; time zone</source>
        <translation>Fuseau des horodatages</translation>
    </message>
    <message>
        <source>Time zone of the time stamps (for example Europe/Paris), or server for the server&apos;s clock:</source>
        <translation>Fuseau horaire des horodatages (par exemple Europe/Paris), ou server pour l&apos;horloge du serveur :</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a time zone: the stamps&apos; time zone is unchanged.</source>
        <translation>« %1 » n&apos;est pas un fuseau horaire : le fuseau des horodatages reste inchangé.</translation>
    </message>
    <message>
        <source>Threshold timdiff01: </source>
        <translation>Seuil timdiff01 : </translation>
    </message>
    <message>
        <source>Threshold timdiff12: </source>
        <translation>Seuil timdiff12 : </translation>
    </message>
    <message>
        <source>Threshold timdiff23: </source>
        <translation>Seuil timdiff23 : </translation>
    </message>
    <message>
        <source>Threshold timdiff34: </source>
        <translation>Seuil timdiff34 : </translation>
    </message>
    <message>
        <source>Duration or wait</source>
        <translation>Durée ou attente</translation>
    </message>
    <message>
        <source>Duration or wait - what is held against the threshold beside it: the time since the test&apos;s last stage while its next stage has no time stamp yet, else the duration of the step that reached its threshold</source>
        <translation>Durée ou attente - ce qui est comparé au seuil voisin : le temps écoulé depuis la dernière étape de l&apos;analyse tant que l&apos;étape suivante n&apos;a pas d&apos;horodatage, sinon la durée du passage qui a atteint son seuil</translation>
    </message>
    <message>
        <source>Tests at risk: the history could not be read (%1)</source>
        <translation>Analyses à risque : l&apos;historique n&apos;a pas pu être lu (%1)</translation>
    </message>
    <message>
        <source>At risk %1 %</source>
        <translation>À risque %1 %</translation>
    </message>
</context>
<context>
    <name>alarmwatch</name>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation> et %1 autres</translation>
    </message>
    <message>
        <source>1 new alarm</source>
        <translation>1 nouvelle alarme</translation>
    </message>
    <message>
        <source>%1 new alarms</source>
        <translation>%1 nouvelles alarmes</translation>
    </message>
    <message>
        <source>Updated </source>
        <translation>Mis à jour à </translation>
    </message>
    <message>
        <source>%1 late · %2</source>
        <translation>%1 en retard · %2</translation>
    </message>
    <message>
        <source>Refresh off</source>
        <translation>Actualisation désactivée</translation>
    </message>
    <message>
        <source>Refresh every %1 min</source>
        <translation>Actualisation toutes les %1 min</translation>
    </message>
    <message>
        <source>Use each test&apos;s own thresholds</source>
        <translation>Utiliser les seuils propres à chaque analyse</translation>
    </message>
    <message>
        <source>Quorvel - 1 new alarm</source>
        <translation>Quorvel - 1 nouvelle alarme</translation>
    </message>
    <message>
        <source>Quorvel - %1 new alarms</source>
        <translation>Quorvel - %1 nouvelles alarmes</translation>
    </message>
    <message>
        <source>Show tests at risk</source>
        <translation>Afficher les analyses à risque</translation>
    </message>
</context>
<context>
    <name>board</name>
    <message>
        <source>Request → stage 1</source>
        <translation>Demande → étape 1</translation>
    </message>
    <message>
        <source>Stage 1 → stage 2</source>
        <translation>Étape 1 → étape 2</translation>
    </message>
    <message>
        <source>Stage 2 → stage 3</source>
        <translation>Étape 2 → étape 3</translation>
    </message>
    <message>
        <source>Stage 3 → stage 4</source>
        <translation>Étape 3 → étape 4</translation>
    </message>
    <message>
        <source>Not updated since </source>
        <translation>Pas mis à jour depuis </translation>
    </message>
    <message>
        <source>Updated </source>
        <translation>Mis à jour à </translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Demande</translation>
    </message>
    <message>
        <source>Tube</source>
        <translation>Tube</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Stage</source>
        <translation>Étape</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Attente</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 autres</translation>
    </message>
    <message>
        <source>No late test</source>
        <translation>Aucune analyse en retard</translation>
    </message>
    <message>
        <source>Waiting for the first run</source>
        <translation>En attente de la première actualisation</translation>
    </message>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source>no display</source>
        <translation>pas d&apos;affichage</translation>
    </message>
    <message>
        <source>can&apos;t connect (%1)</source>
        <translation>connexion impossible (%1)</translation>
    </message>
    <message>
        <source>At risk</source>
        <translation>À risque</translation>
    </message>
</context>
<context>
    <name>cmdline</name>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos;.
</source>
        <translation>%1 : %2
Essayez « %1 --help ».
</translation>
    </message>
    <message>
        <source>(optional) </source>
        <translation>(facultatif) </translation>
    </message>
    <message>
        <source>Usage: %1 [OPTION]
</source>
        <translation>Usage : %1 [OPTION]
</translation>
    </message>
    <message>
        <source>       %1 COMMAND [OPTION]...
</source>
        <translation>        %1 COMMANDE [OPTION]...
</translation>
    </message>
    <message>
        <source>

Options:
</source>
        <translation>

Options :
</translation>
    </message>
    <message>
        <source>
Commands:
</source>
        <translation>
Commandes :
</translation>
    </message>
    <message>
        <source>
&apos;%1 COMMAND --help&apos; describes a command&apos;s options.
</source>
        <translation>
« %1 COMMANDE --help » décrit les options d&apos;une commande.
</translation>
    </message>
    <message>
        <source>
Qt&apos;s display options (-platform, -style, ...) are passed to the window.
</source>
        <translation>
Les options d&apos;affichage de Qt (-platform, -style, ...) sont transmises à la fenêtre.
</translation>
    </message>
    <message>
        <source>Watches the turnaround times of laboratory tests. Without options, opens the window.</source>
        <translation>Surveille les délais de rendu des analyses de laboratoire. Sans option, ouvre la fenêtre.</translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation>afficher cette aide et quitter</translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation>afficher la version et quitter</translation>
    </message>
    <message>
        <source>Writes the date range report as CSV, with the stored connection settings.</source>
        <translation>Écrit le rapport par période en CSV, avec les paramètres de connexion enregistrés.</translation>
    </message>
    <message>
        <source>first day of the range</source>
        <translation>premier jour de la période</translation>
    </message>
    <message>
        <source>last day of the range</source>
        <translation>dernier jour de la période</translation>
    </message>
    <message>
        <source>one row per hour of stage 0 (default), per test code, per day, or per bin of the global TAT</source>
        <translation>une ligne par heure de l&apos;étape 0 (par défaut), par code d&apos;analyse, par jour ou par classe du TAT global</translation>
    </message>
    <message>
        <source>add the columns Δ Median, Δ 90th pct and Δ Within target against the period of equal length just before</source>
        <translation>ajouter les colonnes Δ Médiane, Δ 90e centile et Δ Dans la cible par rapport à la période de même durée qui précède</translation>
    </message>
    <message>
        <source>also draw the chart of the view into FILE</source>
        <translation>dessiner aussi le graphique de la vue dans FILE</translation>
    </message>
    <message>
        <source>(--from DD/MM/YYYY --to DD/MM/YYYY | --range NAME)</source>
        <translation>(--from DD/MM/YYYY --to DD/MM/YYYY | --range NAME)</translation>
    </message>
    <message>
        <source>Writes the current alarm list as CSV, with the stored thresholds and connection settings.</source>
        <translation>Écrit la liste des alarmes actuelle en CSV, avec les seuils et les paramètres de connexion enregistrés.</translation>
    </message>
    <message>
        <source>Shows the late tests full screen for the bench (needs a display; Escape ends it), with the stored alarm and connection settings.</source>
        <translation>Affiche les analyses en retard en plein écran pour la paillasse (demande un affichage ; Échap y met fin), avec les paramètres d&apos;alarme et de connexion enregistrés.</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; takes no value</source>
        <translation>l&apos;option « --%1 » ne prend pas de valeur</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; needs a value (%2)</source>
        <translation>l&apos;option « --%1 » demande une valeur (%2)</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>option inconnue « %1 »</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>write to FILE instead of the standard output: CSV, or a workbook with typed cells when FILE ends in .xlsx</source>
        <translation>écrire dans FILE au lieu de la sortie standard : en CSV, ou en classeur aux cellules typées si FILE se termine par .xlsx</translation>
    </message>
    <message>
        <source>the chart&apos;s size in pixels (default 1200x800)</source>
        <translation>la taille du graphique en pixels (1200x800 par défaut)</translation>
    </message>
    <message>
        <source>instead of --from and --to, a named range (workstation calendar): today, yesterday, last-7-days and last-30-days (ending today), this-month (from its first day to today), last-month (the whole month before)</source>
        <translation>au lieu de --from et --to, une période nommée (calendrier du poste) : today (aujourd&apos;hui), yesterday (hier), last-7-days et last-30-days (se terminant aujourd&apos;hui), this-month (du premier du mois à aujourd&apos;hui), last-month (tout le mois précédent)</translation>
    </message>
    <message>
        <source>Usage: %1

%2
</source>
        <translation>Usage : %1

%2
</translation>
    </message>
    <message>
        <source>
Options:
</source>
        <translation>
Options :
</translation>
    </message>
    <message>
        <source>Replays the finished tests of a past range as if in progress and prints how well the tests at risk were flagged: precision, recall, lead time, base rate (stored alarm settings).</source>
        <translation>Rejoue les analyses terminées d&apos;une période passée comme si elles étaient en cours et affiche la qualité du signalement des analyses à risque : précision, rappel, délai, taux de base (paramètres d&apos;alarme enregistrés).</translation>
    </message>
</context>
<context>
    <name>columns</name>
    <message>
        <source>Table %1 does not exist on %2</source>
        <translation>La table %1 n&apos;existe pas sur %2</translation>
    </message>
    <message>
        <source>Column %1 is missing from %2: its values cannot be shown</source>
        <translation>La colonne %1 manque dans %2 : ses valeurs ne peuvent pas être affichées</translation>
    </message>
    <message>
        <source>Columns %1 are missing from %2: their values cannot be shown</source>
        <translation>Les colonnes %1 manquent dans %2 : leurs valeurs ne peuvent pas être affichées</translation>
    </message>
</context>
<context>
    <name>command_run</name>
    <message>
        <source>can&apos;t write the standard output (%1)</source>
        <translation>impossible d&apos;écrire sur la sortie standard (%1)</translation>
    </message>
</context>
<context>
    <name>commandrun</name>
    <message>
        <source>quorvel %1: %2
</source>
        <translation>quorvel %1 : %2
</translation>
    </message>
    <message>
        <source>can&apos;t connect (%1)</source>
        <translation>connexion impossible (%1)</translation>
    </message>
    <message>
        <source>can&apos;t write %1 (%2)</source>
        <translation>impossible d&apos;écrire %1 (%2)</translation>
    </message>
</context>
<context>
    <name>connect</name>
    <message>
        <source>Connect</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>Database name</source>
        <translation>Nom de la base</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>the server &quot;hostname&quot; is a placeholder: enter the server&apos;s name or address</source>
        <translation>le serveur « hostname » est un exemple : saisissez le nom ou l&apos;adresse du serveur</translation>
    </message>
    <message>
        <source>the database name &quot;mybddname&quot; is a placeholder: enter the database&apos;s name</source>
        <translation>le nom de base « mybddname » est un exemple : saisissez le nom de la base</translation>
    </message>
    <message>
        <source>the user name &quot;username&quot; is a placeholder: enter the account&apos;s name</source>
        <translation>le nom d&apos;utilisateur « username » est un exemple : saisissez le nom du compte</translation>
    </message>
    <message>
        <source>The stored password cannot be decrypted: enter it again in Connect</source>
        <translation>Le mot de passe enregistré ne peut pas être déchiffré : saisissez-le à nouveau dans Connexion</translation>
    </message>
    <message>
        <source>unknown local_copy setting &quot;%1&quot; (use auto, on or off): no local copy is made</source>
        <translation>paramètre local_copy « %1 » inconnu (utilisez auto, on ou off) : aucune copie locale n&apos;est faite</translation>
    </message>
    <message>
        <source>local_copy_max &quot;%1&quot; is not a number of records from 0 to 2000000000: no local copy is made</source>
        <translation>local_copy_max « %1 » n&apos;est pas un nombre d&apos;enregistrements de 0 à 2000000000 : aucune copie locale n&apos;est faite</translation>
    </message>
</context>
<context>
    <name>connection</name>
    <message>
        <source>out of memory</source>
        <translation>mémoire insuffisante</translation>
    </message>
</context>
<context>
    <name>ctimefilter</name>
    <message>
        <source>Define duration range</source>
        <translation>Définir l&apos;intervalle de durée</translation>
    </message>
    <message>
        <source>Filter (hide out of range rows if checked)</source>
        <translation>Filtrer (masquer les lignes hors de l&apos;intervalle si coché)</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&gt;=</source>
        <translation>&gt;=</translation>
    </message>
    <message>
        <source>and</source>
        <translation>et</translation>
    </message>
    <message>
        <source>&lt;=</source>
        <translation>&lt;=</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
</context>
<context>
    <name>dataout</name>
    <message>
        <source>Exporting rows...</source>
        <translation>Exportation des lignes...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Exporting %1 rows...</source>
        <translation>Exportation de %1 lignes...</translation>
    </message>
    <message>
        <source>Reading the rows to export failed.</source>
        <translation>La lecture des lignes à exporter a échoué.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>Can&apos;t write </source>
        <translation>Impossible d&apos;écrire </translation>
    </message>
    <message>
        <source>Can&apos;t print to </source>
        <translation>Impossible d&apos;imprimer sur </translation>
    </message>
    <message>
        <source>Export chart</source>
        <translation>Exporter le graphique</translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg)</source>
        <translation>Images PNG (*.png);;Dessins SVG (*.svg)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Exporter...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Imprimer...</translation>
    </message>
    <message>
        <source>Export chart...</source>
        <translation>Exporter le graphique...</translation>
    </message>
    <message>
        <source>Excel workbooks (*.xlsx)</source>
        <translation>Classeurs Excel (*.xlsx)</translation>
    </message>
    <message>
        <source>Export cancelled: no file written</source>
        <translation>Exportation annulée : aucun fichier écrit</translation>
    </message>
    <message>
        <source>Nothing to print: press GO to run the report first.</source>
        <translation>Rien à imprimer : appuyez d&apos;abord sur GO pour produire le rapport.</translation>
    </message>
</context>
<context>
    <name>dbprompt</name>
    <message>
        <source>Abort quits Quorvel at once. Retry runs the statement again. Ignore leaves it undone.</source>
        <translation>Abandonner quitte Quorvel immédiatement. Réessayer relance la requête. Ignorer la laisse sans suite.</translation>
    </message>
</context>
<context>
    <name>dialogs</name>
    <message>
        <source>a duration takes hours from 0 to 100000 and minutes and seconds from 0 to 59 (at most 100000:00:00).</source>
        <translation>une durée prend des heures de 0 à 100000 et des minutes et secondes de 0 à 59 (au plus 100000:00:00).</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not allowed for the %3; %4</source>
        <translation>%1 : « %2 » n&apos;est pas admis pour les %3 ; %4</translation>
    </message>
    <message>
        <source>%1: %2:%3:%4 is too long; %5</source>
        <translation>%1 : %2:%3:%4 est trop long ; %5</translation>
    </message>
    <message>
        <source>Duration range - </source>
        <translation>Intervalle de durée - </translation>
    </message>
    <message>
        <source>Lower bound</source>
        <translation>Borne inférieure</translation>
    </message>
    <message>
        <source>Upper bound</source>
        <translation>Borne supérieure</translation>
    </message>
    <message>
        <source>The minimum %1 is above the maximum %2: no duration can be in this range. Give a minimum at most the maximum.</source>
        <translation>Le minimum %1 dépasse le maximum %2 : aucune durée ne peut être dans cet intervalle. Donnez un minimum au plus égal au maximum.</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <source>From date</source>
        <translation>Date de début</translation>
    </message>
    <message>
        <source>To date</source>
        <translation>Date de fin</translation>
    </message>
</context>
<context>
    <name>display</name>
    <message>
        <source>neither DISPLAY nor WAYLAND_DISPLAY is set</source>
        <translation>ni DISPLAY ni WAYLAND_DISPLAY n&apos;est défini</translation>
    </message>
    <message>
        <source>no display answers (DISPLAY &quot;%1&quot;, WAYLAND_DISPLAY &quot;%2&quot;)</source>
        <translation>aucun affichage ne répond (DISPLAY « %1 », WAYLAND_DISPLAY « %2 »)</translation>
    </message>
    <message>
        <source>the board needs a display: %1</source>
        <translation>le tableau de paillasse a besoin d&apos;un affichage : %1</translation>
    </message>
    <message>
        <source>quorvel: the window needs a display: %1
</source>
        <translation>quorvel : la fenêtre a besoin d&apos;un affichage : %1
</translation>
    </message>
</context>
<context>
    <name>keyring</name>
    <message>
        <source>the keyring did not answer within %1 s</source>
        <translation>le trousseau n&apos;a pas répondu en %1 s</translation>
    </message>
    <message>
        <source>the keyring refused the request</source>
        <translation>le trousseau a refusé la demande</translation>
    </message>
</context>
<context>
    <name>keys</name>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>Tab, Shift+Tab</source>
        <translation>Tab, Maj+Tab</translation>
    </message>
    <message>
        <source>Next, previous element of the screen</source>
        <translation>Élément suivant, précédent de l&apos;écran</translation>
    </message>
    <message>
        <source>Enter, Space</source>
        <translation>Entrée, Espace</translation>
    </message>
    <message>
        <source>Press the focused element</source>
        <translation>Appuyer sur l&apos;élément qui a le focus</translation>
    </message>
    <message>
        <source>Arrow keys</source>
        <translation>Flèches</translation>
    </message>
    <message>
        <source>Move between the large buttons and between commands</source>
        <translation>Passer d&apos;un grand bouton à l&apos;autre et d&apos;une commande à l&apos;autre</translation>
    </message>
    <message>
        <source>Enter in the report grid</source>
        <translation>Entrée dans la grille du rapport</translation>
    </message>
    <message>
        <source>The records behind the row</source>
        <translation>Les enregistrements de la ligne</translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation>Alt+C</translation>
    </message>
    <message>
        <source>Connect (main screen)</source>
        <translation>Se connecter (écran principal)</translation>
    </message>
    <message>
        <source>Alt+D</source>
        <translation>Alt+D</translation>
    </message>
    <message>
        <source>Disconnect (main screen)</source>
        <translation>Se déconnecter (écran principal)</translation>
    </message>
    <message>
        <source>Escape, Backspace, Alt+Left</source>
        <translation>Échap, Retour arrière, Alt+Gauche</translation>
    </message>
    <message>
        <source>Back to the main screen</source>
        <translation>Retour à l&apos;écran principal</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>GO on the report and alarm screens; elsewhere read the counts and rows afresh</source>
        <translation>GO sur les écrans du rapport et des alarmes ; ailleurs, relire les effectifs et les lignes</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>Bench board (alarm screen)</source>
        <translation>Tableau de paillasse (écran des alarmes)</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Copy the selected cells of a grid</source>
        <translation>Copier les cellules sélectionnées d&apos;une grille</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Export the grid</source>
        <translation>Exporter la grille</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Print the report (report screen)</source>
        <translation>Imprimer le rapport (écran du rapport)</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>This list of keys</source>
        <translation>Cette liste des touches</translation>
    </message>
</context>
<context>
    <name>localcopy</name>
    <message>
        <source>Local copy: %1 %</source>
        <translation>Copie locale : %1 %</translation>
    </message>
    <message>
        <source>Local copy: off, more than %1 records (local_copy_max)</source>
        <translation>Copie locale : désactivée, plus de %1 enregistrements (local_copy_max)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Statements: %1</source>
        <translation>Requêtes : %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Échecs : %1</translation>
    </message>
</context>
<context>
    <name>maindlg</name>
    <message>
        <source>Can&apos;t initilze drawing layer</source>
        <translation>Impossible d&apos;initialiser la couche de dessin</translation>
    </message>
</context>
<context>
    <name>output_file</name>
    <message>
        <source>nothing reads from the FIFO</source>
        <translation>rien ne lit depuis le FIFO</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
</context>
<context>
    <name>printreport</name>
    <message>
        <source>Range: </source>
        <translation>Période : </translation>
    </message>
    <message>
        <source>Server: </source>
        <translation>Serveur : </translation>
    </message>
    <message>
        <source>(not connected)</source>
        <translation>(non connecté)</translation>
    </message>
    <message>
        <source>Printed: </source>
        <translation>Imprimé le : </translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Page %1</translation>
    </message>
</context>
<context>
    <name>progress</name>
    <message>
        <source>%1 rows read</source>
        <translation>%1 lignes lues</translation>
    </message>
</context>
<context>
    <name>quorvel-settings</name>
    <message>
        <source>Usage: quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... &lt; PASSWORD_FILE
       quorvel-settings --path
</source>
        <translation>Usage : quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... &lt; PASSWORD_FILE
        quorvel-settings --path
</translation>
    </message>
    <message>
        <source>quorvel-settings: password_store is keyring or file
</source>
        <translation>quorvel-settings : password_store vaut keyring ou file
</translation>
    </message>
    <message>
        <source>Try &apos;quorvel-settings --help&apos;.
</source>
        <translation>Essayez « quorvel-settings --help ».
</translation>
    </message>
    <message>
        <source>quorvel-settings: cannot read the password from standard input
</source>
        <translation>quorvel-settings : impossible de lire le mot de passe sur l&apos;entrée standard
</translation>
    </message>
    <message>
        <source>quorvel-settings: cannot write %1
</source>
        <translation>quorvel-settings : impossible d&apos;écrire %1
</translation>
    </message>
    <message>
        <source>Usage: quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... &lt; PASSWORD_FILE
       quorvel-settings --path

Writes Quorvel&apos;s connection settings for the current user, as the window&apos;s
&quot;Connect&quot; dialog does: the server, the database name and the user name, and
the password read from the first line of the standard input, stored encrypted.

KEY=VALUE sets one of the other connection settings: tls, tls_ca, timeout,
connect_timeout, password_store, local_copy, local_copy_max.

password_store=keyring keeps the password in the desktop&apos;s keyring (Secret
Service), password_store=file in the settings file; without it, the keyring
when one is running, else the file.

Options:
  --path     print the path of the settings file and exit
  --help     show this help and exit
  --version  show the version and exit
</source>
        <translation>Usage : quorvel-settings SERVER DBNAME USERNAME [KEY=VALUE]... &lt; PASSWORD_FILE
        quorvel-settings --path

Écrit les paramètres de connexion de Quorvel pour l&apos;utilisateur courant, comme
le fait la boîte « Connexion » de la fenêtre : le serveur, le nom de la base et
le nom d&apos;utilisateur, et le mot de passe lu sur la première ligne de l&apos;entrée
standard, enregistré chiffré.

KEY=VALUE définit l&apos;un des autres paramètres de connexion : tls, tls_ca,
timeout, connect_timeout, password_store, local_copy, local_copy_max.

password_store=keyring garde le mot de passe dans le trousseau du bureau
(Secret Service), password_store=file dans le fichier de paramètres ; sans lui,
le trousseau s&apos;il est actif, sinon le fichier.

Options :
  --path     afficher le chemin du fichier de paramètres et quitter
  --help     afficher cette aide et quitter
  --version  afficher la version et quitter
</translation>
    </message>
    <message>
        <source>
KEY=VALUE also sets the settings of the tests at risk in the alarm list:
risk_days (the days of finished tests they are read from, 1 to 365),
risk_min_tests (the finished tests a test code needs in them, 1 to 1000000)
and risk_level (the chance in percent from which a test is listed, 1 to 100).
</source>
        <translation>
KEY=VALUE définit aussi les paramètres des analyses à risque de la liste des
alarmes : risk_days (les jours d&apos;analyses terminées dont elles se déduisent,
de 1 à 365), risk_min_tests (le nombre d&apos;analyses terminées qu&apos;un code doit y
avoir, de 1 à 1000000) et risk_level (la probabilité en pour cent à partir de
laquelle une analyse est signalée, de 1 à 100).
</translation>
    </message>
</context>
<context>
    <name>rawgrid</name>
    <message>
        <source>Connection lost: the table is read again once you press &quot;Connect&quot; on the main screen.</source>
        <translation>Connexion perdue : la table est relue dès que vous appuyez sur « Se connecter » sur l&apos;écran principal.</translation>
    </message>
</context>
<context>
    <name>report</name>
    <message>
        <source>Mean: </source>
        <translation>Moyenne : </translation>
    </message>
    <message>
        <source>Total: </source>
        <translation>Total : </translation>
    </message>
    <message>
        <source>Previous period: </source>
        <translation>Période précédente : </translation>
    </message>
    <message>
        <source>Press GO for </source>
        <translation>Appuyez sur GO pour </translation>
    </message>
    <message>
        <source>From: </source>
        <translation>Du : </translation>
    </message>
    <message>
        <source>to: </source>
        <translation>au : </translation>
    </message>
    <message>
        <source>Compare with the previous period</source>
        <translation>Comparer à la période précédente</translation>
    </message>
    <message>
        <source>The hour of a row is the hour of stage 0 (dattat0)</source>
        <translation>L&apos;heure d&apos;une ligne est celle de l&apos;étape 0 (dattat0)</translation>
    </message>
    <message>
        <source>Previous period: %1</source>
        <translation>Période précédente : %1</translation>
    </message>
</context>
<context>
    <name>reportchart</name>
    <message>
        <source>Within target</source>
        <translation>Dans la cible</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Tests: %2</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Analyses : %2</translation>
    </message>
    <message>
        <source>&lt;br&gt;Median: %1&lt;br&gt;90th pct: %2</source>
        <translation>&lt;br&gt;Médiane : %1&lt;br&gt;90e centile : %2</translation>
    </message>
    <message>
        <source>&lt;br&gt;Within target: %1</source>
        <translation>&lt;br&gt;Dans la cible : %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;%2%3</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;%2%3</translation>
    </message>
    <message>
        <source>Global TAT (H:MM)</source>
        <translation>TAT global (H:MM)</translation>
    </message>
    <message>
        <source>Tests</source>
        <translation>Analyses</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>Médiane</translation>
    </message>
    <message>
        <source>90th pct</source>
        <translation>90e centile</translation>
    </message>
    <message>
        <source>Median, previous period</source>
        <translation>Médiane, période précédente</translation>
    </message>
    <message>
        <source>90th pct, previous period</source>
        <translation>90e centile, période précédente</translation>
    </message>
    <message>
        <source>Hour of stage 0</source>
        <translation>Heure de l&apos;étape 0</translation>
    </message>
    <message>
        <source> h, previous period</source>
        <translation> h, période précédente</translation>
    </message>
    <message>
        <source>&lt;br&gt;The %1 longest of %2 test codes</source>
        <translation>&lt;br&gt;Les %1 plus longs des %2 codes d&apos;analyse</translation>
    </message>
    <message>
        <source>Cumulative share</source>
        <translation>Part cumulée</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Tests: %2 (%3)&lt;br&gt;Cumulative share: %4</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Analyses : %2 (%3)&lt;br&gt;Part cumulée : %4</translation>
    </message>
    <message>
        <source>&lt;b&gt;Up to the end of %1&lt;/b&gt;&lt;br&gt;%2: %3</source>
        <translation>&lt;b&gt;Jusqu&apos;à la fin de %1&lt;/b&gt;&lt;br&gt;%2 : %3</translation>
    </message>
    <message>
        <source>Cumulative share, previous period</source>
        <translation>Part cumulée, période précédente</translation>
    </message>
    <message>
        <source>the chart&apos;s file name must end in .png or .svg</source>
        <translation>le nom du fichier du graphique doit se terminer par .png ou .svg</translation>
    </message>
    <message>
        <source>the image could not be written</source>
        <translation>l&apos;image n&apos;a pas pu être écrite</translation>
    </message>
    <message>
        <source>the drawing could not be started</source>
        <translation>le dessin n&apos;a pas pu être commencé</translation>
    </message>
    <message>
        <source>Table / Chart</source>
        <translation>Tableau / Graphique</translation>
    </message>
    <message>
        <source>no memory for an image of that size</source>
        <translation>pas de mémoire pour une image de cette taille</translation>
    </message>
</context>
<context>
    <name>reportcmd</name>
    <message>
        <source>--range replaces --from and --to</source>
        <translation>--range remplace --from et --to</translation>
    </message>
    <message>
        <source>--range takes %1, not &apos;%2&apos;</source>
        <translation>--range prend %1, pas « %2 »</translation>
    </message>
    <message>
        <source>--from needs a date DD/MM/YYYY, not &apos;%1&apos;</source>
        <translation>--from demande une date JJ/MM/AAAA, pas « %1 »</translation>
    </message>
    <message>
        <source>--to needs a date DD/MM/YYYY, not &apos;%1&apos;</source>
        <translation>--to demande une date JJ/MM/AAAA, pas « %1 »</translation>
    </message>
    <message>
        <source>--from %1 is after --to %2: give the earlier date first</source>
        <translation>--from %1 est après --to %2 : donnez d&apos;abord la date la plus ancienne</translation>
    </message>
    <message>
        <source>--chart needs a file name ending in .svg or .png, not &apos;%1&apos;</source>
        <translation>--chart demande un nom de fichier se terminant par .svg ou .png, pas « %1 »</translation>
    </message>
    <message>
        <source>the report did not complete</source>
        <translation>le rapport ne s&apos;est pas terminé</translation>
    </message>
    <message>
        <source>can&apos;t write %1: %2</source>
        <translation>impossible d&apos;écrire %1 : %2</translation>
    </message>
    <message>
        <source>no memory for the alarm list</source>
        <translation>pas de mémoire pour la liste des alarmes</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Rapport</translation>
    </message>
    <message>
        <source>--chart-size needs WIDTHxHEIGHT in pixels, from 200x150 to 10000x10000, not &apos;%1&apos;</source>
        <translation>--chart-size demande LARGEURxHAUTEUR en pixels, de 200x150 à 10000x10000, pas « %1 »</translation>
    </message>
    <message>
        <source>--chart-size goes with --chart FILE</source>
        <translation>--chart-size va avec --chart FILE</translation>
    </message>
    <message>
        <source>--by takes %1, not &apos;%2&apos;</source>
        <translation>--by prend %1, pas « %2 »</translation>
    </message>
    <message>
        <source>Back-test of the tests at risk, %1 to %2 (risk_days %3, risk_min_tests %4, risk_level %5 %)
</source>
        <translation>Rejeu des analyses à risque, du %1 au %2 (risk_days %3, risk_min_tests %4, risk_level %5 %)
</translation>
    </message>
    <message>
        <source>Tests replayed: %1; missed their target: %2 (base rate %3)
</source>
        <translation>Analyses rejouées : %1 ; objectif dépassé : %2 (taux de base %3)
</translation>
    </message>
    <message>
        <source>Flagged at risk: %1, of which missed their target: %2
</source>
        <translation>Signalées à risque : %1, dont objectif dépassé : %2
</translation>
    </message>
    <message>
        <source>Precision: %1 (%2 times the base rate)
</source>
        <translation>Précision : %1 (%2 fois le taux de base)
</translation>
    </message>
    <message>
        <source>Recall: %1 (tests that missed their target, flagged before their first threshold)
</source>
        <translation>Rappel : %1 (analyses ayant dépassé leur objectif, signalées avant leur premier seuil)
</translation>
    </message>
    <message>
        <source>Median lead time: %1 min (from the flag to the first threshold reached, over %2 flagged tests that reached one)
</source>
        <translation>Délai médian : %1 min (du signalement au premier seuil atteint, sur %2 analyses signalées qui en ont atteint un)
</translation>
    </message>
    <message>
        <source>Median lead time: none (no flagged test reached a threshold)
</source>
        <translation>Délai médian : aucun (aucune analyse signalée n&apos;a atteint de seuil)
</translation>
    </message>
    <message>
        <source>Flagged before any threshold: %1 of the tests that reached a threshold (%2 of %3); every flag comes before its test&apos;s first threshold
</source>
        <translation>Signalées avant tout seuil : %1 des analyses ayant atteint un seuil (%2 sur %3) ; tout signalement précède le premier seuil de son analyse
</translation>
    </message>
    <message>
        <source>Models made: %1 (one per replayed hour); read %2 s, replayed %3 s
</source>
        <translation>Modèles faits : %1 (un par heure rejouée) ; lecture %2 s, rejeu %3 s
</translation>
    </message>
</context>
<context>
    <name>reportfigures</name>
    <message>
        <source>%1.%2 pp</source>
        <translation>%1,%2 pts</translation>
    </message>
</context>
<context>
    <name>reportrows</name>
    <message>
        <source>All tests</source>
        <translation>Toutes les analyses</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>Heures</translation>
    </message>
    <message>
        <source>Global TAT</source>
        <translation>TAT global</translation>
    </message>
    <message>
        <source>Pre ana TAT</source>
        <translation>TAT pré-ana</translation>
    </message>
    <message>
        <source>Chain TAT</source>
        <translation>TAT chaîne</translation>
    </message>
    <message>
        <source>Number of tests</source>
        <translation>Nb d&apos;analyses</translation>
    </message>
    <message>
        <source>Number of tubes</source>
        <translation>Nb de tubes</translation>
    </message>
    <message>
        <source>Median TAT</source>
        <translation>TAT médian</translation>
    </message>
    <message>
        <source>90th pct TAT</source>
        <translation>TAT 90e centile</translation>
    </message>
    <message>
        <source>Within target</source>
        <translation>Dans la cible</translation>
    </message>
    <message>
        <source>Left out</source>
        <translation>Écartées</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Jour</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>Cumulative share</source>
        <translation>Part cumulée</translation>
    </message>
    <message>
        <source>Δ Median</source>
        <translation>Δ Médiane</translation>
    </message>
    <message>
        <source>Δ 90th pct</source>
        <translation>Δ 90e centile</translation>
    </message>
    <message>
        <source>Δ Within target</source>
        <translation>Δ Dans la cible</translation>
    </message>
    <message>
        <source>Cumulative share, previous period</source>
        <translation>Part cumulée, période précédente</translation>
    </message>
</context>
<context>
    <name>reportviews</name>
    <message>
        <source>Records of %1:00 to %1:59</source>
        <translation>Enregistrements de %1:00 à %1:59</translation>
    </message>
    <message>
        <source>Records of test code %1</source>
        <translation>Enregistrements du code d&apos;analyse %1</translation>
    </message>
    <message>
        <source>Records of %1</source>
        <translation>Enregistrements du %1</translation>
    </message>
    <message>
        <source>By hour</source>
        <translation>Par heure</translation>
    </message>
    <message>
        <source>TAT report by hour</source>
        <translation>Rapport des TAT par heure</translation>
    </message>
    <message>
        <source>Median and 90th percentile of the global TAT by hour of stage 0</source>
        <translation>Médiane et 90e centile du TAT global par heure de l&apos;étape 0</translation>
    </message>
    <message>
        <source>By test</source>
        <translation>Par analyse</translation>
    </message>
    <message>
        <source>TAT report by test</source>
        <translation>Rapport des TAT par analyse</translation>
    </message>
    <message>
        <source>90th percentile of the global TAT by test</source>
        <translation>90e centile du TAT global par analyse</translation>
    </message>
    <message>
        <source>By day</source>
        <translation>Par jour</translation>
    </message>
    <message>
        <source>TAT report by day</source>
        <translation>Rapport des TAT par jour</translation>
    </message>
    <message>
        <source>Median and 90th percentile of the global TAT by day</source>
        <translation>Médiane et 90e centile du TAT global par jour</translation>
    </message>
    <message>
        <source>Distribution</source>
        <translation>Distribution</translation>
    </message>
    <message>
        <source>TAT distribution</source>
        <translation>Distribution des TAT</translation>
    </message>
    <message>
        <source>Distribution of the global TAT</source>
        <translation>Distribution du TAT global</translation>
    </message>
    <message>
        <source> or </source>
        <translation> ou </translation>
    </message>
</context>
<context>
    <name>resultgrid</name>
    <message>
        <source>Alarm time</source>
        <translation>Heure d&apos;alarme</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Demande</translation>
    </message>
    <message>
        <source>Tube</source>
        <translation>Tube</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Stage</source>
        <translation>Étape</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <source>Stage - the stage the test waits for, or the step whose duration reached its threshold</source>
        <translation>Étape - l&apos;étape que l&apos;analyse attend, ou le passage dont la durée a atteint son seuil</translation>
    </message>
    <message>
        <source>Threshold - the one that stage is held against</source>
        <translation>Seuil - celui auquel cette étape est comparée</translation>
    </message>
    <message>
        <source>Alarm time - when Quorvel first found the test late</source>
        <translation>Heure d&apos;alarme - quand Quorvel a trouvé l&apos;analyse en retard pour la première fois</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Rapport</translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>Alarmes</translation>
    </message>
    <message>
        <source>Risk</source>
        <translation>Risque</translation>
    </message>
    <message>
        <source>Risk - for a test no threshold has reached yet, the share of past tests of its code, at the same stage and as long in it, that went on past its target</source>
        <translation>Risque - pour une analyse qui n&apos;a encore atteint aucun seuil, la part des analyses passées de son code, à la même étape et depuis aussi longtemps, qui ont dépassé leur objectif</translation>
    </message>
</context>
<context>
    <name>riskcheck</name>
    <message>
        <source>the finished tests could not be read</source>
        <translation>les analyses terminées n&apos;ont pas pu être lues</translation>
    </message>
</context>
<context>
    <name>riskmodel</name>
    <message>
        <source>the history could not be read</source>
        <translation>l&apos;historique n&apos;a pas pu être lu</translation>
    </message>
</context>
<context>
    <name>risksettings</name>
    <message>
        <source>%1 is a number of days from 1 to 365, not &apos;%2&apos;</source>
        <translation>%1 est un nombre de jours de 1 à 365, pas « %2 »</translation>
    </message>
    <message>
        <source>%1 is a number of tests from 1 to 1000000, not &apos;%2&apos;</source>
        <translation>%1 est un nombre d&apos;analyses de 1 à 1000000, pas « %2 »</translation>
    </message>
    <message>
        <source>%1 is a percentage from 1 to 100, not &apos;%2&apos;</source>
        <translation>%1 est un pourcentage de 1 à 100, pas « %2 »</translation>
    </message>
</context>
<context>
    <name>rowcache</name>
    <message>
        <source> changed while it was shown: it was read afresh. </source>
        <translation> a changé pendant son affichage : elle a été relue. </translation>
    </message>
</context>
<context>
    <name>rowcount</name>
    <message>
        <source> in selection</source>
        <translation> dans la sélection</translation>
    </message>
    <message>
        <source> in range</source>
        <translation> dans l&apos;intervalle</translation>
    </message>
</context>
<context>
    <name>schema</name>
    <message>
        <source>number of the finished test&apos;s record</source>
        <translation>numéro de l&apos;enregistrement de l&apos;analyse terminée</translation>
    </message>
    <message>
        <source>order (request) code</source>
        <translation>code de la demande</translation>
    </message>
    <message>
        <source>tube (sample) code</source>
        <translation>code du tube (échantillon)</translation>
    </message>
    <message>
        <source>test code</source>
        <translation>code d&apos;analyse</translation>
    </message>
    <message>
        <source>time stamp of stage %1</source>
        <translation>horodatage de l&apos;étape %1</translation>
    </message>
    <message>
        <source>duration from stage %1 to stage %2</source>
        <translation>durée de l&apos;étape %1 à l&apos;étape %2</translation>
    </message>
    <message>
        <source>the test&apos;s own threshold for the duration from stage %1 to stage %2</source>
        <translation>seuil propre à l&apos;analyse pour la durée de l&apos;étape %1 à l&apos;étape %2</translation>
    </message>
</context>
<context>
    <name>screen_tables</name>
    <message>
        <source>Red: a duration or a wait at its threshold · Yellow codes: new since you last looked</source>
        <translation>Rouge : durée ou attente à son seuil · Codes en jaune : nouveaux depuis votre dernier passage</translation>
    </message>
    <message>
        <source>Quick range...</source>
        <translation>Période rapide...</translation>
    </message>
    <message>
        <source>Red: a duration or a wait at its threshold · Amber: at risk of missing its target · Yellow codes: new since you last looked</source>
        <translation>Rouge : une durée ou une attente à son seuil · Ambre : à risque de dépasser son objectif · Codes en jaune : nouveaux depuis votre dernier regard</translation>
    </message>
</context>
<context>
    <name>screens</name>
    <message>
        <source>, longest global TAT first</source>
        <translation>, TAT global le plus long en premier</translation>
    </message>
</context>
<context>
    <name>selectdate</name>
    <message>
        <source>Select date</source>
        <translation>Choisir la date</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a date: type it as DD/MM/YYYY, for example 01/12/2026.</source>
        <translation>« %1 » n&apos;est pas une date : saisissez-la sous la forme JJ/MM/AAAA, par exemple 01/12/2026.</translation>
    </message>
</context>
<context>
    <name>server_text</name>
    <message>
        <source>the server text is empty</source>
        <translation>le texte du serveur est vide</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; holds a NUL character</source>
        <translation>le serveur « %1 » contient un caractère NUL</translation>
    </message>
    <message>
        <source>the port of the server &quot;%1&quot; is outside 1-65535</source>
        <translation>le port du serveur « %1 » est hors de 1-65535</translation>
    </message>
    <message>
        <source>the port of the server &quot;%1&quot; is not a number from 1 to 65535</source>
        <translation>le port du serveur « %1 » n&apos;est pas un nombre de 1 à 65535</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; opens a bracket it does not close (write [IPv6 address]:port)</source>
        <translation>le serveur « %1 » ouvre un crochet qu&apos;il ne ferme pas (écrivez [adresse IPv6]:port)</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; has no IP address inside its brackets</source>
        <translation>le serveur « %1 » n&apos;a pas d&apos;adresse IP entre ses crochets</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; has text after its closing bracket (write [IPv6 address]:port)</source>
        <translation>le serveur « %1 » a du texte après son crochet fermant (écrivez [adresse IPv6]:port)</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; has a bracket that is not around an IP address</source>
        <translation>le serveur « %1 » a un crochet qui n&apos;entoure pas une adresse IP</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; has more than one port (an IPv6 address with a port is written [address]:port)</source>
        <translation>le serveur « %1 » a plus d&apos;un port (une adresse IPv6 avec un port s&apos;écrit [adresse]:port)</translation>
    </message>
    <message>
        <source>the server &quot;%1&quot; has no host before its port</source>
        <translation>le serveur « %1 » n&apos;a pas d&apos;hôte avant son port</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <source>The settings could not be saved to %1.</source>
        <translation>Les paramètres n&apos;ont pas pu être enregistrés dans %1.</translation>
    </message>
    <message>
        <source>The password_store setting &quot;%1&quot; is unknown (use keyring or file): the keyring is used when one is running, else the settings file.</source>
        <translation>Le paramètre password_store « %1 » est inconnu (utilisez keyring ou file) : le trousseau est utilisé s&apos;il est actif, sinon le fichier de paramètres.</translation>
    </message>
    <message>
        <source>The password_store setting is keyring but no keyring is running: the password saved in the settings file is used.</source>
        <translation>Le paramètre password_store vaut keyring mais aucun trousseau n&apos;est actif : le mot de passe enregistré dans le fichier de paramètres est utilisé.</translation>
    </message>
    <message>
        <source>The password could not be read from the keyring (%1): the password saved in the settings file is used.</source>
        <translation>Le mot de passe n&apos;a pas pu être lu dans le trousseau (%1) : le mot de passe enregistré dans le fichier de paramètres est utilisé.</translation>
    </message>
    <message>
        <source>The password was not saved: the password_store setting is keyring but no keyring is running.</source>
        <translation>Le mot de passe n&apos;a pas été enregistré : le paramètre password_store vaut keyring mais aucun trousseau n&apos;est actif.</translation>
    </message>
    <message>
        <source>The password was not saved to the keyring (%1).</source>
        <translation>Le mot de passe n&apos;a pas été enregistré dans le trousseau (%1).</translation>
    </message>
    <message>
        <source>The password could not be saved to the keyring (%1): it is saved, encrypted, in the settings file.</source>
        <translation>Le mot de passe n&apos;a pas pu être enregistré dans le trousseau (%1) : il est enregistré, chiffré, dans le fichier de paramètres.</translation>
    </message>
    <message>
        <source>The password is kept in the keyring, which is not running: type the password to connect.</source>
        <translation>Le mot de passe est gardé dans le trousseau, qui n&apos;est pas actif : saisissez le mot de passe pour vous connecter.</translation>
    </message>
</context>
<context>
    <name>statement</name>
    <message>
        <source>another statement is running</source>
        <translation>une autre requête est en cours</translation>
    </message>
    <message>
        <source>the statement returned no rows</source>
        <translation>la requête n&apos;a renvoyé aucune ligne</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>mémoire insuffisante</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>erreur %1</translation>
    </message>
</context>
<context>
    <name>strings</name>
    <message>
        <source>An error occurred while accessing the database (%s).</source>
        <translation>Une erreur s&apos;est produite lors de l&apos;accès à la base de données (%s).</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Void</source>
        <translation>Vide</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Se déconnecter</translation>
    </message>
    <message>
        <source>GO</source>
        <translation>GO</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Non connecté</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Can&apos;t connect (%s), please verify connection parameters</source>
        <translation>Connexion impossible (%s), veuillez vérifier les paramètres de connexion</translation>
    </message>
    <message>
        <source>Hreqtest (raw datas)</source>
        <translation>Hreqtest (données brutes)</translation>
    </message>
    <message>
        <source>Reqtest (raw data)</source>
        <translation>Reqtest (données brutes)</translation>
    </message>
    <message>
        <source>Left click on column names to sort, right click to define threshold</source>
        <translation>Clic gauche sur un nom de colonne pour trier, clic droit pour définir un seuil</translation>
    </message>
    <message>
        <source>Date range report</source>
        <translation>Rapport par période</translation>
    </message>
    <message>
        <source>Alarms list</source>
        <translation>Liste des alarmes</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Connexion perdue</translation>
    </message>
    <message>
        <source>Not completed: %s</source>
        <translation>Non terminé : %s</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>%s is not a duration: it needs the form H:MM:SS.</source>
        <translation>%s n&apos;est pas une durée : il faut la forme H:MM:SS.</translation>
    </message>
    <message>
        <source>The sort was removed (%s).</source>
        <translation>Le tri a été retiré (%s).</translation>
    </message>
    <message>
        <source>The duration filter was removed (%s).</source>
        <translation>Le filtre de durée a été retiré (%s).</translation>
    </message>
    <message>
        <source>Encrypted (%s)</source>
        <translation>Chiffré (%s)</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Non chiffré</translation>
    </message>
    <message>
        <source>unknown tls setting &quot;%s&quot; (use preferred, required or verify)</source>
        <translation>paramètre tls « %s » inconnu (utilisez preferred, required ou verify)</translation>
    </message>
    <message>
        <source>the server does not offer an encrypted connection, which the tls setting requires</source>
        <translation>le serveur n&apos;offre pas de connexion chiffrée, que le paramètre tls exige</translation>
    </message>
    <message>
        <source>the CA file or folder &quot;%s&quot; of the tls_ca setting cannot be read</source>
        <translation>le fichier ou dossier d&apos;autorités « %s » du paramètre tls_ca ne peut pas être lu</translation>
    </message>
    <message>
        <source>server certificate checked against %s</source>
        <translation>certificat du serveur vérifié auprès de %s</translation>
    </message>
    <message>
        <source>the system&apos;s certificate authorities</source>
        <translation>les autorités de certification du système</translation>
    </message>
    <message>
        <source>the timeout setting &quot;%s&quot; is not a number of seconds from 1 to 86400</source>
        <translation>le paramètre timeout « %s » n&apos;est pas un nombre de secondes de 1 à 86400</translation>
    </message>
    <message>
        <source>Connection cancelled</source>
        <translation>Connexion annulée</translation>
    </message>
    <message>
        <source>the connect_timeout setting &quot;%s&quot; is not a number of seconds from 1 to 86400</source>
        <translation>le paramètre connect_timeout « %s » n&apos;est pas un nombre de secondes de 1 à 86400</translation>
    </message>
    <message>
        <source>the server asked for the password in clear text over a connection that is not encrypted; it was not sent</source>
        <translation>le serveur a demandé le mot de passe en clair sur une connexion non chiffrée ; il n&apos;a pas été envoyé</translation>
    </message>
    <message>
        <source>the server did not answer for %s s (the timeout setting)</source>
        <translation>le serveur n&apos;a pas répondu pendant %s s (le paramètre timeout)</translation>
    </message>
    <message>
        <source>the keepalive setting &quot;%s&quot; is not a number of seconds from 0 (off) to 86400</source>
        <translation>le paramètre keepalive « %s » n&apos;est pas un nombre de secondes de 0 (désactivé) à 86400</translation>
    </message>
    <message>
        <source>Replica, %s s behind</source>
        <translation>Réplique, %s s de retard</translation>
    </message>
    <message>
        <source>Replica, not replicating</source>
        <translation>Réplique, réplication arrêtée</translation>
    </message>
    <message>
        <source>the connection was not made within %s s (the connect_timeout setting)</source>
        <translation>la connexion n&apos;a pas été établie en %s s (le paramètre connect_timeout)</translation>
    </message>
    <message>
        <source>unknown compress setting &quot;%s&quot; (use auto, on or off)</source>
        <translation>paramètre compress « %s » inconnu (utilisez auto, on ou off)</translation>
    </message>
</context>
<context>
    <name>threeshold</name>
    <message>
        <source>Define threshold</source>
        <translation>Définir le seuil</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Threshold timdiff01: stage 0 to stage 1</source>
        <translation>Seuil timdiff01 : de l&apos;étape 0 à l&apos;étape 1</translation>
    </message>
    <message>
        <source>Threshold timdiff12: stage 1 to stage 2</source>
        <translation>Seuil timdiff12 : de l&apos;étape 1 à l&apos;étape 2</translation>
    </message>
    <message>
        <source>Threshold timdiff23: stage 2 to stage 3</source>
        <translation>Seuil timdiff23 : de l&apos;étape 2 à l&apos;étape 3</translation>
    </message>
    <message>
        <source>Threshold timdiff34: stage 3 to stage 4</source>
        <translation>Seuil timdiff34 : de l&apos;étape 3 à l&apos;étape 4</translation>
    </message>
</context>
<context>
    <name>waiting</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Waiting for the database: %1 s</source>
        <translation>Attente de la base de données : %1 s</translation>
    </message>
</context>
<context>
    <name>workbook</name>
    <message>
        <source>the workbook could not be started</source>
        <translation>le classeur n&apos;a pas pu être commencé</translation>
    </message>
    <message>
        <source>more than %1 rows: a sheet holds no more</source>
        <translation>plus de %1 lignes : une feuille n&apos;en contient pas davantage</translation>
    </message>
</context>
</TS>
